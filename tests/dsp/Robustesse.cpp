// Bad input samples and block boundaries: the engine keeps its output finite, forgets
// the bad samples, and does not care how the host cuts the audio into blocks.

#include "hote/OutilsMoteur.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace essai;

namespace
{
constexpr int seconde = 48000;

struct Configuration
{
    std::string nom;
    Reglages reglages;
};

std::vector<Configuration> configurations()
{
    Reglages split;
    split.seuil = -35.0f;
    split.plage = 15.0f;
    auto wide = split;
    wide.mode = 1;
    wide.sortie = 6.0f;
    auto ecoute = split;
    ecoute.ecoute = true;
    return { { "Split", split }, { "Wide", wide }, { "Listen", ecoute } };
}

struct Mauvais
{
    std::string nom;
    float valeur;
};

const Mauvais mauvais[] = {
    { "NaN", std::numeric_limits<float>::quiet_NaN() },
    { "+inf", std::numeric_limits<float>::infinity() },
    { "-inf", -std::numeric_limits<float>::infinity() },
};

// Where the bad samples go: in which channels of a mono or stereo run.
struct Disposition
{
    std::string nom;
    bool stereo, gauche, droite;
};

const Disposition dispositions[] = {
    { "mono", false, true, false },
    { "stereo, left only", true, true, false },
    { "stereo, right only", true, false, true },
    { "stereo, both", true, true, true },
};

void corrompre (std::vector<float>& s, float valeur, const std::vector<size_t>& positions)
{
    for (const auto i : positions)
        s[i] = valeur;
}

bool toutFini (const Passe& p)
{
    for (const auto* v : { &p.gauche, &p.droite, &p.reduction, &p.aigu, &p.relatif })
        for (const auto x : *v)
            if (! std::isfinite (x))
                return false;
    return true;
}

double ecartMaximal (const std::vector<float>& a, const std::vector<float>& b, size_t debut)
{
    double e = 0.0;
    for (size_t i = debut; i < a.size(); ++i)
        e = std::max (e, std::abs (static_cast<double> (a[i]) - b[i]));
    return e;
}
// Two runs that must agree on every output, sample for sample.
void attendreIdentiques (const Passe& a, const Passe& b, const std::string& nom)
{
    EXPECT_EQ (a.gauche, b.gauche) << nom;
    EXPECT_EQ (a.droite, b.droite) << nom;
    EXPECT_EQ (a.reduction, b.reduction) << nom;
    EXPECT_EQ (a.aigu, b.aigu) << nom;
    EXPECT_EQ (a.relatif, b.relatif) << nom;
}
} // namespace

// Bad samples in the middle of a voice (inside a sibilant, while the reduction works):
// the output stays finite, the bad samples come out as silence, and 100 ms later the
// engine sounds like one that was given zeros instead.
TEST (Robustesse, DesEchantillonsNonFinisNeSortentPasEtSOublient)
{
    // 150 ms is inside the first sibilant of the synthetic voice; 350 ms in a pause.
    const std::vector<size_t> positions = { 7200, 7201, 7202, 7203, 7204, 7205, 7206, 7207, 7208, 7209, 16800 };
    for (const auto& configuration : configurations())
        for (const auto& d : dispositions)
            for (const auto& m : mauvais)
            {
                const auto nom = configuration.nom + ", " + d.nom + ", " + m.nom;
                auto g = voixSynthetique (seconde, 48000.0, 3), dr = voixSynthetique (seconde, 48000.0, 5);
                auto gZero = g, dZero = dr;
                if (d.gauche)
                {
                    corrompre (g, m.valeur, positions);
                    corrompre (gZero, 0.0f, positions);
                }
                if (d.droite)
                {
                    corrompre (dr, m.valeur, positions);
                    corrompre (dZero, 0.0f, positions);
                }
                const auto p = passer (48000.0, configuration.reglages, g, d.stereo ? dr : std::vector<float> {});
                const auto z = passer (48000.0, configuration.reglages, gZero, d.stereo ? dZero : std::vector<float> {});

                EXPECT_TRUE (toutFini (p)) << nom;
                // The reduction was at work when the burst came, and released afterwards.
                EXPECT_GT (p.reduction[7199], 1.0f) << nom;
                EXPECT_LT (p.reduction[19000], 0.05f) << nom;
                // The output later on is that of the engine given zeros.
                const size_t apres = 16800 + 4800;
                EXPECT_LT (ecartMaximal (p.gauche, z.gauche, apres), 1e-6) << nom;
                if (d.stereo)
                {
                    EXPECT_LT (ecartMaximal (p.droite, z.droite, apres), 1e-6) << nom;
                }
                EXPECT_LT (ecartMaximal (p.reduction, z.reduction, apres), 1e-4) << nom;
            }
}

// In Listen, what comes out is the high band the detector measured, one look-ahead later,
// sample for sample, also right after a non-finite sample (its filter's states reset
// there). Bad samples scattered across the signal fall at every place of the blocks.
TEST (Robustesse, EnEcouteLaBandeEntendueEstCelleQueLeDetecteurAMesureeAutourDesEchantillonsNonFinis)
{
    Reglages ecoute;
    ecoute.ecoute = true;
    for (const auto& m : mauvais)
    {
        auto voix = voixSynthetique (seconde / 2, 48000.0, 3);
        for (size_t i = 997; i < voix.size(); i += 997)
            voix[i] = m.valeur;
        MoteurSifflantes moteur;
        moteur.preparer (48000.0);
        const auto latence = static_cast<size_t> (moteur.latenceEchantillons());
        const auto p = passer (moteur, ecoute, voix);
        for (size_t k = 0; k + latence < p.gauche.size(); ++k)
        {
            // Mono: the measured power is the square of the high band.
            const auto entendu = static_cast<double> (p.gauche[k + latence]);
            const auto mesure = static_cast<double> (p.aigu[k]);
            ASSERT_NEAR (entendu * entendu, mesure, 1e-6 * mesure + 1e-30) << m.nom << ", sample " << k;
        }
    }
}

// After the bad samples and a long silence every state has flushed to zero: the engine
// is then exactly a fresh one, bit for bit.
TEST (Robustesse, ApresDesEchantillonsNonFinisEtUnLongSilenceLeMoteurEstCommeNeuf)
{
    const auto voix = voixSynthetique (seconde / 2, 48000.0, 3);
    const auto voixDroite = voixSynthetique (seconde / 2, 48000.0, 5);
    const auto sibilante = bandeBruit (5000.0, 15000.0, 0.05, 4800);
    for (const auto& configuration : configurations())
        for (const auto& d : dispositions)
            for (const auto& m : mauvais)
            {
                const auto nom = configuration.nom + ", " + d.nom + ", " + m.nom;
                MoteurSifflantes moteur;
                moteur.preparer (48000.0);

                // A loud sibilant with a burst of bad samples inside it, then 20 s of silence.
                auto g = sibilante;
                auto dr = g;
                if (d.gauche)
                    corrompre (g, m.valeur, { 2400, 2401, 2402, 3000 });
                if (d.droite)
                    corrompre (dr, m.valeur, { 2400, 2401, 2402, 3000 });
                const auto avant = passer (moteur, configuration.reglages, g, d.stereo ? dr : std::vector<float> {});
                ASSERT_TRUE (toutFini (avant)) << nom;
                ASSERT_GT (avant.reduction.back(), 1.0f) << nom;

                std::vector<float> zeros (4096), reduction (4096);
                for (int bloc = 0; bloc < 20 * seconde / 4096; ++bloc)
                {
                    std::fill (zeros.begin(), zeros.end(), 0.0f);
                    float* canaux[2] = { zeros.data(), zeros.data() };
                    moteur.traiter (canaux, d.stereo ? 2 : 1, 4096, configuration.reglages, reduction.data(), nullptr, nullptr);
                }
                EXPECT_EQ (reduction.back(), 0.0f) << nom;

                const auto droite = d.stereo ? voixDroite : std::vector<float> {};
                const auto apres = passer (moteur, configuration.reglages, voix, droite);
                const auto neuf = passer (48000.0, configuration.reglages, voix, droite);
                attendreIdentiques (apres, neuf, nom);
            }
}

TEST (Robustesse, UnBlocEntierementNonFiniSortEnSilence)
{
    for (const auto& m : mauvais)
        for (const auto& configuration : configurations())
        {
            std::vector<float> bloc (2048, m.valeur);
            const auto p = passer (48000.0, configuration.reglages, bloc, bloc);
            EXPECT_EQ (p.gauche, std::vector<float> (2048, 0.0f)) << m.nom << ", " << configuration.nom;
            EXPECT_EQ (p.droite, std::vector<float> (2048, 0.0f)) << m.nom << ", " << configuration.nom;
            EXPECT_EQ (p.reduction, std::vector<float> (2048, 0.0f)) << m.nom << ", " << configuration.nom;
            EXPECT_EQ (p.relatif, std::vector<float> (2048, -100.0f)) << m.nom << ", " << configuration.nom;
        }
}

namespace
{
constexpr float maximum = std::numeric_limits<float>::max();

// Finite signals as loud as a float can be.
struct Extreme
{
    std::string nom;
    std::vector<float> signal;
};

std::vector<Extreme> extremes()
{
    constexpr int n = seconde / 4;
    std::vector<float> alterne (n);
    for (size_t i = 0; i < alterne.size(); ++i)
        alterne[i] = i % 2 == 0 ? maximum : -maximum;
    auto marche = voixSynthetique (n / 2);
    marche.resize (n, maximum);
    return { { "constant maximum", std::vector<float> (n, maximum) },
             { "maximum and minimum in turn", alterne },
             { "8 kHz sine at full float range", sinus (8000.0, maximum, n) },
             { "white noise at full float range", bruitBlanc (maximum, n) },
             { "voice, then a step to the maximum", marche } };
}

// Settings for the first and the second half of a run: equal when steady, different
// when a glide between them is what is tried.
struct Traitement
{
    std::string nom;
    Reglages avant, apres;
};

std::vector<Traitement> traitements()
{
    Reglages fort;
    fort.seuil = -50.0f;
    fort.plage = 20.0f;
    fort.sortie = 12.0f;
    auto wide = fort;
    wide.mode = 1;
    auto sec = fort;
    sec.mix = 0.0f;
    auto moitie = wide;
    moitie.mix = 50.0f;
    auto ecoute = fort;
    ecoute.ecoute = true;
    auto basse = fort;
    basse.frequence = 2000.0f;
    return { { "Split, Output +12 dB, Range 20 dB", fort, fort },
             { "Wide, Output +12 dB, Range 20 dB", wide, wide },
             { "Mix 0 %, Output +12 dB", sec, sec },
             { "Wide, Mix 50 %, Output +12 dB", moitie, moitie },
             { "Listen", ecoute, ecoute },
             { "Listen switched on", fort, ecoute },
             { "Listen switched off", ecoute, fort },
             { "Split to Wide", fort, wide },
             { "Frequency 2000 Hz, Output +12 dB", basse, basse } };
}
} // namespace

// A finite input gives a finite output whatever the settings, even when the input is at
// the float maximum and Output or the shelf pushes it beyond what a float holds.
TEST (Robustesse, UneEntreeFinieDonneUneSortieFinieQuelsQueSoientLesReglages)
{
    for (const auto& e : extremes())
        for (const auto& t : traitements())
            for (const auto stereo : { false, true })
            {
                const auto nom = e.nom + ", " + t.nom + (stereo ? ", stereo" : ", mono");
                const auto moitie = static_cast<std::ptrdiff_t> (e.signal.size() / 2);
                const std::vector<float> premiere (e.signal.begin(), e.signal.begin() + moitie);
                const std::vector<float> deuxieme (e.signal.begin() + moitie, e.signal.end());
                const auto droite = [stereo] (const std::vector<float>& s)
                {
                    if (! stereo)
                        return std::vector<float> {};
                    auto inverse = s;
                    for (auto& x : inverse)
                        x = -x;
                    return inverse;
                };

                MoteurSifflantes moteur;
                moteur.preparer (48000.0);
                EXPECT_TRUE (toutFini (passer (moteur, t.avant, premiere, droite (premiere)))) << nom;
                EXPECT_TRUE (toutFini (passer (moteur, t.apres, deuxieme, droite (deuxieme)))) << nom;
            }
}

namespace
{
// A run with settings that change at given samples, cut into calls of the sizes given
// in turn (a call never spans a settings change).
struct Changement
{
    size_t position;
    Reglages reglages;
};

Passe decouper (const std::vector<Changement>& changements, const std::vector<float>& g, const std::vector<float>& d,
                const std::vector<int>& tailles,
                MoteurSifflantes::JeuInstructions jeu = MoteurSifflantes::JeuInstructions::scalaire)
{
    MoteurSifflantes moteur;
    moteur.utiliser (jeu);
    moteur.preparer (44100.0);
    Passe p { g, d, std::vector<float> (g.size()), std::vector<float> (g.size()), {}, std::vector<double> (g.size()) };
    const auto stereo = ! d.empty();
    size_t i = 0, prochaineTaille = 0, changement = 0;
    while (i < g.size())
    {
        while (changement + 1 < changements.size() && changements[changement + 1].position <= i)
            ++changement;
        auto fin = std::min (g.size(), i + static_cast<size_t> (tailles[prochaineTaille++ % tailles.size()]));
        if (changement + 1 < changements.size())
            fin = std::min (fin, changements[changement + 1].position);
        float* canaux[2] = { p.gauche.data() + i, stereo ? p.droite.data() + i : nullptr };
        moteur.traiter (canaux, stereo ? 2 : 1, static_cast<int> (fin - i), changements[changement].reglages,
                        p.reduction.data() + i, p.aigu.data() + i, p.rapports.data() + i);
        i = fin;
    }
    p.convertirRapports();
    return p;
}
} // namespace

TEST (Robustesse, LeDecoupageEnBlocsNeChangeRienALaSortie)
{
    Reglages a;
    a.seuil = -35.0f;
    a.plage = 12.0f;
    auto b = a;
    b.frequence = 3000.0f;
    b.mode = 1;
    b.sortie = -4.0f;
    auto c = b;
    c.ecoute = true;
    c.mix = 40.0f;
    const std::vector<Changement> fixes = { { 0, a } };
    const std::vector<Changement> mouvants = { { 0, a }, { 5000, b }, { 5100, c }, { 17000, a }, { 30001, b } };

    // Every instruction set, as each handles the edges of its chunks in its own lanes.
    using Jeu = MoteurSifflantes::JeuInstructions;
    const std::pair<Jeu, const char*> jeux[] = { { Jeu::scalaire, "scalar" }, { Jeu::sse2, "SSE2" }, { Jeu::avx, "AVX" } };

    const auto g = voixSynthetique (44100, 44100.0, 3), d = voixSynthetique (44100, 44100.0, 5);
    const std::vector<std::vector<int>> decoupages = { { 1 }, { 3 }, { 64 }, { 511 }, { 1024 }, { 7, 1, 300, 2048, 13 } };
    for (const auto* changements : { &fixes, &mouvants })
        for (const auto stereo : { false, true })
        {
            const auto droite = stereo ? d : std::vector<float> {};
            const auto dUnCoup = decouper (*changements, g, droite, { 1 << 20 });
            for (const auto& [jeu, nomJeu] : jeux)
            {
                if (! MoteurSifflantes::disponible (jeu))
                    continue;
                for (const auto& tailles : decoupages)
                {
                    const auto nom = std::string (changements == &fixes ? "steady" : "moving")
                                   + (stereo ? ", stereo" : ", mono") + ", " + nomJeu + ", first call of "
                                   + std::to_string (tailles[0]);
                    const auto p = decouper (*changements, g, droite, tailles, jeu);
                    attendreIdentiques (p, dUnCoup, nom);
                }
            }
        }
}

TEST (Robustesse, DerniereReductionEstCelleDuDernierEchantillon)
{
    MoteurSifflantes moteur;
    moteur.preparer (48000.0);
    Reglages r;
    r.seuil = -40.0f;
    const auto voix = voixSynthetique (seconde);
    for (size_t debut = 0; debut < voix.size(); debut += 3000)
    {
        const auto p = passer (moteur, r, std::vector<float> (voix.begin() + static_cast<std::ptrdiff_t> (debut),
                                                              voix.begin() + static_cast<std::ptrdiff_t> (debut + 3000)));
        EXPECT_EQ (moteur.derniereReduction(), p.reduction.back()) << "block at " << debut;
    }
}
