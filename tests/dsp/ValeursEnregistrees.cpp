// The engine's exact output, recorded once: any change to its arithmetic (a reordered
// sum, a different rounding, a "faster" formula) changes these fingerprints. Speed work
// on the engine must leave them as they are; a deliberate change of behaviour
// re-records them and says why in its commit.

#include "hote/OutilsMoteur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

using namespace essai;

namespace
{
// FNV-1a over the bit patterns of every float the engine wrote.
struct Empreinte
{
    uint64_t valeur = 1469598103934665603ull;

    void ajouter (const std::vector<float>& s)
    {
        for (const auto v : s)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &v, sizeof bits);
            for (int octet = 0; octet < 4; ++octet)
            {
                valeur ^= (bits >> (8 * octet)) & 0xffu;
                valeur *= 1099511628211ull;
            }
        }
    }
};

struct Scenario
{
    std::string nom;
    double fs;
    bool stereo;
    int taille;
    std::function<Reglages (int bloc)> reglages;
    uint64_t attendue; // fingerprint of the whole run
};

Reglages fixes (float seuil, float frequence, float plage, int32_t mode, bool ecoute, float sortie, float mix)
{
    Reglages r;
    r.seuil = seuil;
    r.frequence = frequence;
    r.plage = plage;
    r.mode = mode;
    r.ecoute = ecoute;
    r.sortie = sortie;
    r.mix = mix;
    return r;
}

// Every setting moves from block to block, Listen and the mode toggle.
Reglages mouvants (int bloc)
{
    auto r = fixes (-45.0f + static_cast<float> (bloc % 40), 2000.0f + 250.0f * static_cast<float> (bloc % 41),
                    static_cast<float> (bloc % 21), (bloc / 7) % 2, (bloc / 11) % 3 == 2,
                    -12.0f + static_cast<float> (bloc % 25), static_cast<float> ((bloc * 13) % 101));
    return r;
}

// Everything a run writes, in order: left (or mono), right (stereo only), then the
// three metering arrays.
struct Resultat
{
    std::vector<std::vector<float>> tableaux;
    bool stereo = false;

    Empreinte empreinte() const
    {
        Empreinte e;
        for (const auto& t : tableaux)
            e.ajouter (t);
        return e;
    }
    const std::vector<float>& reduction() const { return tableaux[tableaux.size() - 3]; }
};

Resultat executer (const Scenario& s, MoteurSifflantes::JeuInstructions jeu, int duree = 96000)
{
    MoteurSifflantes moteur;
    moteur.utiliser (jeu);
    moteur.preparer (s.fs);
    auto gauche = voixSynthetique (duree, s.fs, 3);
    auto droite = s.stereo ? voixSynthetique (duree, s.fs, 5) : std::vector<float> {};
    const auto taille = static_cast<size_t> (duree);
    std::vector<float> reduction (taille), aigu (taille), relatif (taille);
    std::vector<double> rapports (taille);

    for (int debut = 0, bloc = 0; debut < duree; debut += s.taille, ++bloc)
    {
        const auto m = std::min (s.taille, duree - debut);
        const auto d = static_cast<size_t> (debut);
        float* canaux[2] = { gauche.data() + d, s.stereo ? droite.data() + d : nullptr };
        moteur.traiter (canaux, s.stereo ? 2 : 1, m, s.reglages (bloc), reduction.data() + d, aigu.data() + d,
                        rapports.data() + d);
    }
    // Recorded as each sample's level in dB, as the meters saw it before they took ratios.
    for (size_t i = 0; i < taille; ++i)
        relatif[i] = static_cast<float> (MoteurSifflantes::niveauRelatifDb (rapports[i]));

    Resultat r;
    r.stereo = s.stereo;
    r.tableaux.push_back (std::move (gauche));
    if (s.stereo)
        r.tableaux.push_back (std::move (droite));
    for (auto* t : { &reduction, &aigu, &relatif })
        r.tableaux.push_back (std::move (*t));
    return r;
}

std::vector<Scenario> scenarios()
{
    return {
        { "mono Split 48 kHz", 48000.0, false, 512,
          [] (int) { return fixes (-30.0f, 6000.0f, 12.0f, 0, false, 3.0f, 80.0f); }, 0x126435baa0779aaeull },
        { "stereo Wide 44,1 kHz", 44100.0, true, 256,
          [] (int) { return fixes (-25.0f, 4500.0f, 20.0f, 1, false, -6.0f, 100.0f); }, 0x4be7690576aac772ull },
        { "stereo Listen 96 kHz", 96000.0, true, 1024,
          [] (int) { return fixes (-20.0f, 9000.0f, 8.0f, 0, true, 12.0f, 50.0f); }, 0xd84691f052f3f99aull },
        { "stereo, every setting moving", 48000.0, true, 480, mouvants, 0x9fcb0d88ae02750eull },
        { "mono, every setting moving, 22,05 kHz", 22050.0, false, 97, mouvants, 0xc7fd717591404af3ull },
    };
}

// The recorded output of the start of each scenario, raw little-endian floats, one
// array after the other.
constexpr int dureeEnregistree = 9600;

std::string fichierEnregistre (size_t numero)
{
    return std::string (SIBILOR_SOURCES) + "/tests/dsp/enregistrements/scenario" + std::to_string (numero) + ".f32";
}

std::vector<float> lire (const std::string& chemin)
{
    std::ifstream entree (chemin, std::ios::binary);
    std::vector<char> octets ((std::istreambuf_iterator<char> (entree)), std::istreambuf_iterator<char>());
    std::vector<float> valeurs (octets.size() / sizeof (float));
    std::memcpy (valeurs.data(), octets.data(), valeurs.size() * sizeof (float));
    return valeurs;
}

void ecrire (const std::string& chemin, const Resultat& r)
{
    std::ofstream sortie (chemin, std::ios::binary);
    for (const auto& t : r.tableaux)
        sortie.write (reinterpret_cast<const char*> (t.data()), static_cast<std::streamsize> (t.size() * sizeof (float)));
}
} // namespace

// The fingerprints were recorded with glibc's logarithms and exponentials. Another C
// library (MinGW's, for the Windows build) rounds some of them differently in the last
// bit: there the instruction sets must still agree with each other bit for bit, and
// the test below holds the output within 1e-6 of the recording.
#if defined(__GLIBC__)
constexpr bool empreintesDeCetteBibliotheque = true;
#else
constexpr bool empreintesDeCetteBibliotheque = false;
#endif

TEST (ValeursEnregistrees, LaSortieEtLesMesuresRestentAuBitPres)
{
    // Every instruction set this processor can run gives the recorded values: the
    // paths are one piece of arithmetic, whatever the width of the registers.
    using Jeu = MoteurSifflantes::JeuInstructions;
    const std::pair<Jeu, const char*> jeux[] = { { Jeu::scalaire, "scalaire" }, { Jeu::sse2, "SSE2" }, { Jeu::avx, "AVX" } };

    for (const auto& [jeu, nomJeu] : jeux)
    {
        if (! MoteurSifflantes::disponible (jeu))
            continue;
        for (const auto& s : scenarios())
        {
            const auto r = executer (s, jeu);
            const auto empreinte = r.empreinte().valeur;
            const auto attendue = empreintesDeCetteBibliotheque
                                      ? s.attendue
                                      : executer (s, Jeu::scalaire).empreinte().valeur;
            EXPECT_EQ (empreinte, attendue) << s.nom << ", " << nomJeu << ": 0x" << std::hex << empreinte;
            // The fingerprint must cover the reduction path, not only a pass-through.
            EXPECT_GT (*std::max_element (r.reduction().begin(), r.reduction().end()), 1.0f) << s.nom;
        }
    }
}

// Where the arithmetic changes by rounding only (a faster formula for a transcendental
// function), the output stays within 1e-6 (-120 dBFS) of the recorded one, sample by
// sample, and the metering values within 1e-6 of their size. SIBILOR_ENREGISTRER=1
// records the current output instead.
TEST (ValeursEnregistrees, LaSortieResteAMoinsDe1eMoins6DeLEnregistrement)
{
    const auto liste = scenarios();
    for (size_t numero = 0; numero < liste.size(); ++numero)
    {
        const auto& s = liste[numero];
        const auto r = executer (s, MoteurSifflantes::JeuInstructions::sse2, dureeEnregistree);
        if (std::getenv ("SIBILOR_ENREGISTRER") != nullptr)
        {
            ecrire (fichierEnregistre (numero), r);
            continue;
        }

        const auto enregistre = lire (fichierEnregistre (numero));
        ASSERT_EQ (enregistre.size(), r.tableaux.size() * static_cast<size_t> (dureeEnregistree)) << s.nom;
        const auto canaux = r.stereo ? 2u : 1u;
        for (size_t t = 0; t < r.tableaux.size(); ++t)
        {
            double ecartMaximal = 0.0;
            size_t ou = 0;
            for (size_t i = 0; i < r.tableaux[t].size(); ++i)
            {
                const auto attendu = static_cast<double> (enregistre[t * static_cast<size_t> (dureeEnregistree) + i]);
                const auto obtenu = static_cast<double> (r.tableaux[t][i]);
                // Audio: absolute; meters (dB and power): relative to their size.
                const auto echelle = t < canaux ? 1.0 : std::max (1.0, std::abs (attendu));
                const auto ecart = std::abs (obtenu - attendu) / echelle;
                if (! (ecart <= ecartMaximal))
                {
                    ecartMaximal = ecart;
                    ou = i;
                }
            }
            EXPECT_LE (ecartMaximal, 1e-6) << s.nom << ", array " << t << ", sample " << ou;
        }
    }
}
