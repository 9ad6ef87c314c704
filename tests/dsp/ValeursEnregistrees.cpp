// The engine's exact output, recorded once: any change to its arithmetic (a reordered
// sum, a different rounding, a "faster" formula) changes these fingerprints. Speed work
// on the engine must leave them as they are; a deliberate change of behaviour
// re-records them and says why in its commit.

#include "OutilsMoteur.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    uint64_t attendue;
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

struct Resultat
{
    Empreinte empreinte;
    float reductionMaximale = 0.0f;
};

Resultat executer (const Scenario& s, MoteurSifflantes::JeuInstructions jeu)
{
    constexpr int duree = 96000;
    MoteurSifflantes moteur;
    moteur.utiliser (jeu);
    moteur.preparer (s.fs);
    auto gauche = voixSynthetique (duree, s.fs, 3);
    auto droite = s.stereo ? voixSynthetique (duree, s.fs, 5) : std::vector<float> {};
    std::vector<float> reduction (duree), aigu (duree), relatif (duree);

    for (int debut = 0, bloc = 0; debut < duree; debut += s.taille, ++bloc)
    {
        const auto m = std::min (s.taille, duree - debut);
        const auto d = static_cast<size_t> (debut);
        float* canaux[2] = { gauche.data() + d, s.stereo ? droite.data() + d : nullptr };
        moteur.traiter (canaux, s.stereo ? 2 : 1, m, s.reglages (bloc), reduction.data() + d, aigu.data() + d,
                        relatif.data() + d);
    }

    Resultat r;
    for (const auto* v : { &gauche, &droite, &reduction, &aigu, &relatif })
        r.empreinte.ajouter (*v);
    r.reductionMaximale = *std::max_element (reduction.begin(), reduction.end());
    return r;
}
} // namespace

TEST (ValeursEnregistrees, laSortieEtLesMesuresRestentAuBitPres)
{
    const Scenario scenarios[] = {
        { "mono Split 48 kHz", 48000.0, false, 512,
          [] (int) { return fixes (-30.0f, 6000.0f, 12.0f, 0, false, 3.0f, 80.0f); }, 0xc610f4e7bf780e3bull },
        { "stereo Wide 44,1 kHz", 44100.0, true, 256,
          [] (int) { return fixes (-25.0f, 4500.0f, 20.0f, 1, false, -6.0f, 100.0f); }, 0x4be7690576aac772ull },
        { "stereo Listen 96 kHz", 96000.0, true, 1024,
          [] (int) { return fixes (-20.0f, 9000.0f, 8.0f, 0, true, 12.0f, 50.0f); }, 0xd84691f052f3f99aull },
        { "stereo, every setting moving", 48000.0, true, 480, mouvants, 0x9fcb0d88ae02750eull },
        { "mono, every setting moving, 22,05 kHz", 22050.0, false, 97, mouvants, 0x1d3ce26458ff4a7eull },
    };

    // Every instruction set this processor can run gives the recorded values: the
    // paths are one piece of arithmetic, whatever the width of the registers.
    using Jeu = MoteurSifflantes::JeuInstructions;
    const std::pair<Jeu, const char*> jeux[] = { { Jeu::scalaire, "scalaire" }, { Jeu::sse2, "SSE2" } };

    for (const auto& [jeu, nomJeu] : jeux)
    {
        if (! MoteurSifflantes::disponible (jeu))
            continue;
        for (const auto& s : scenarios)
        {
            const auto r = executer (s, jeu);
            EXPECT_EQ (r.empreinte.valeur, s.attendue) << s.nom << ", " << nomJeu << ": 0x" << std::hex << r.empreinte.valeur;
            // The fingerprint must cover the reduction path, not only a pass-through.
            EXPECT_GT (r.reductionMaximale, 1.0f) << s.nom;
        }
    }
}
