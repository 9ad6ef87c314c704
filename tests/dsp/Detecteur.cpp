// The sibilance detector and gain computer, observed through the engine's three
// per-sample arrays: relative level, instantaneous high-band power and reduction.

#include "hote/OutilsMoteur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace essai;

namespace
{
constexpr int seconde = 48000;

// A tone on two channels in quadrature: the mean power over the channels, the
// detector's input, is then constant, so levels and reductions are exact.
Passe quadrature (const Reglages& r, double frequence, double puissance, int nombre = seconde / 2)
{
    const auto amplitude = std::sqrt (2.0 * puissance);
    return passer (48000.0, r, sinus (frequence, amplitude, nombre), sinus (frequence, amplitude, nombre, 48000.0, pi / 2));
}

Reglages reglages (float seuil, float plage, float frequence = 6000.0f)
{
    Reglages r;
    r.seuil = seuil;
    r.plage = plage;
    r.frequence = frequence;
    return r;
}

float maximum (const std::vector<float>& s, size_t debut = 0)
{
    return *std::max_element (s.begin() + static_cast<std::ptrdiff_t> (debut), s.end());
}

float minimum (const std::vector<float>& s, size_t debut = 0)
{
    return *std::min_element (s.begin() + static_cast<std::ptrdiff_t> (debut), s.end());
}

// The knee as the gain computer must apply it, for an overshoot o (dB).
double genou (double o, double plage)
{
    if (o <= -3.0)
        return 0.0;
    return std::min (plage, o < 3.0 ? (o + 3.0) * (o + 3.0) / 12.0 : o);
}
} // namespace

TEST (Detecteur, LeSilenceNeMesureRienEtNeReduitRien)
{
    for (const auto stereo : { false, true })
    {
        const auto p = stereo ? passer (48000.0, reglages (-50.0f, 20.0f), silence (seconde / 4), silence (seconde / 4))
                              : passer (48000.0, reglages (-50.0f, 20.0f), silence (seconde / 4));
        EXPECT_EQ (p.relatif, std::vector<float> (seconde / 4, -100.0f)) << (stereo ? "stereo" : "mono");
        EXPECT_EQ (p.reduction, std::vector<float> (seconde / 4, 0.0f));
        EXPECT_EQ (p.aigu, std::vector<float> (seconde / 4, 0.0f));
        EXPECT_EQ (p.gauche, std::vector<float> (seconde / 4, 0.0f));
    }
}

// Steady signals: the relative level they read and the reduction they settle at.
TEST (Detecteur, LesSignauxStablesDonnentLeNiveauEtLaReductionAttendus)
{
    const auto bande = [] (double puissance) { return bandeBruit (8000.0, 20000.0, puissance, seconde / 2); };
    const auto ton12k = [] (double puissance) { return sinus (12000.0, std::sqrt (2.0 * puissance), seconde / 2); };
    const struct
    {
        std::string nom;
        std::vector<float> signal;
        Reglages reglages;
        double relatif, toleranceRelatif;
        double reduction, toleranceReduction;
        bool jamaisReduit = false; // not even by the onset of the signal
    } cas[] = {
        { "1 kHz sine", sinus (1000.0, 0.5, seconde / 2), reglages (-20.0f, 8.0f), -64.06, 0.5, 0.0, 0.0 },
        { "1 kHz sine, Threshold -50", sinus (1000.0, 0.5, seconde / 2), reglages (-50.0f, 20.0f), -64.06, 0.5, 0.0, 0.0 },
        { "noise band, Range 8", bande (0.01), reglages (-20.0f, 8.0f), 0.0, 0.3, 8.0, 0.0 },
        { "noise band, Range 20", bande (0.01), reglages (-20.0f, 20.0f), 0.0, 0.3, 19.9, 0.1 },
        { "noise band, Range 0", bande (0.01), reglages (-20.0f, 0.0f), 0.0, 0.3, 0.0, 0.0 },
        { "noise band 30 dB quieter, Range 8", bande (1e-5), reglages (-20.0f, 8.0f), 0.0, 0.3, 8.0, 0.0 },
        // Below the detection gate, whatever the threshold.
        { "noise band at 0.2e-8, Threshold -20", bande (0.2e-8), reglages (-20.0f, 20.0f), 0.0, 0.3, 0.0, 0.0, true },
        { "noise band at 0.2e-8, Threshold -50", bande (0.2e-8), reglages (-50.0f, 20.0f), 0.0, 0.3, 0.0, 0.0, true },
        { "noise band at 0.2e-8, Threshold 0", bande (0.2e-8), reglages (0.0f, 20.0f), 0.0, 0.3, 0.0, 0.0, true },
        // The absolute term: the reduction is capped at the level above -80 dB.
        { "12 kHz sine 10 dB above -80 dB", ton12k (1e-7), reglages (-20.0f, 20.0f), 0.0, 0.05, 10.0, 0.05 },
        { "12 kHz sine 5 dB above -80 dB", ton12k (1e-8 * std::pow (10.0, 0.5)), reglages (-20.0f, 20.0f), 0.0, 0.05,
          5.0, 0.05 },
    };

    for (const auto& c : cas)
    {
        const auto p = passer (48000.0, c.reglages, c.signal);
        const size_t debut = seconde / 4; // 250 ms: every envelope has settled
        const auto fin = p.relatif.size();
        EXPECT_NEAR (moyenne (p.relatif, debut, fin), c.relatif, c.toleranceRelatif) << c.nom;
        EXPECT_GE (minimum (p.reduction, debut), c.reduction - c.toleranceReduction) << c.nom;
        EXPECT_LE (maximum (p.reduction, debut), c.reduction + c.toleranceReduction) << c.nom;
        if (c.jamaisReduit)
        {
            EXPECT_EQ (maximum (p.reduction), 0.0f) << c.nom << " (from the first sample)";
        }
    }
}

// A relative level made exact by a quadrature tone at the cutoff (-3.01 dB), and the
// threshold placed so that the overshoot is each row's value.
TEST (Detecteur, LeGenouEstQuadratiqueSur6dBCentresSurLeSeuil)
{
    const auto mesure = quadrature (reglages (-20.0f, 8.0f), 6000.0, 0.1);
    const auto relatif = moyenne (mesure.relatif, seconde / 8, mesure.relatif.size());
    ASSERT_NEAR (relatif, -3.0103, 0.001);
    ASSERT_NEAR (minimum (mesure.relatif, seconde / 8), maximum (mesure.relatif, seconde / 8), 1e-4);

    const struct
    {
        double depassement, plage, attendu;
    } cas[] = {
        { -3.0, 8.0, 0.0 },  { -1.0, 8.0, 1.0 / 3.0 }, { 0.0, 8.0, 0.75 }, { 1.0, 8.0, 4.0 / 3.0 },
        { 3.0, 8.0, 3.0 },   { 5.0, 8.0, 5.0 },        { 0.0, 0.5, 0.5 },  { -4.0, 8.0, 0.0 },
        { 2.0, 1.0, 1.0 },
    };
    for (const auto& c : cas)
    {
        const auto seuil = static_cast<float> (relatif - c.depassement);
        const auto p = quadrature (reglages (seuil, static_cast<float> (c.plage)), 6000.0, 0.1);
        const auto reduction = moyenne (p.reduction, seconde / 8, p.reduction.size());
        EXPECT_NEAR (reduction, c.attendu, 2e-3) << "overshoot " << c.depassement << ", Range " << c.plage;
        EXPECT_NEAR (reduction, genou (relatif - seuil, c.plage), 2e-4) << "overshoot " << c.depassement;
    }
}

TEST (Detecteur, LaReductionMonteEn0virgule5msEtRedescendEn20ms)
{
    // 100 ms of silence, 100 ms of a 12 kHz quadrature tone (relative level 0 dB, far
    // over the -20 dB threshold: the target jumps to Range), then silence.
    constexpr size_t debutTon = 4800, finTon = 9600;
    const auto ton = suite (silence (debutTon), sinus (12000.0, 0.5, 4800));
    const auto tonQ = suite (silence (debutTon), sinus (12000.0, 0.5, 4800, 48000.0, pi / 2));
    const auto p = passer (48000.0, reglages (-20.0f, 8.0f), suite (ton, silence (19200)), suite (tonQ, silence (19200)));

    // 63 % of the 8 dB step half a millisecond (24 samples) after the tone arrives.
    size_t franchi = 0;
    while (franchi < p.reduction.size() && p.reduction[franchi] < 0.632f * 8.0f)
        ++franchi;
    EXPECT_NEAR (static_cast<double> (franchi - debutTon), 24.0, 2.0);
    // While the target holds, every 0.5 ms takes 63 % of the remaining way.
    for (size_t n = debutTon + 8; n < debutTon + 60; ++n)
        EXPECT_NEAR ((8.0 - p.reduction[n + 24]) / (8.0 - p.reduction[n]), std::exp (-1.0), 2e-3) << "sample " << n;
    EXPECT_EQ (p.reduction[finTon - 1], 8.0f);

    // Once the target is back to 0 (40 ms after the tone ends), every 20 ms takes 63 %
    // of the remaining reduction away.
    for (const size_t n : { finTon + 1920, finTon + 2400, finTon + 2880 })
    {
        ASSERT_GT (p.reduction[n], 0.1f);
        EXPECT_NEAR (p.reduction[n + 960] / p.reduction[n], std::exp (-1.0), 1e-4) << "sample " << n;
    }
    // The tail snaps to 0 instead of creeping for ever.
    EXPECT_EQ (p.reduction.back(), 0.0f);
}

TEST (Detecteur, EnStereoLesPuissancesSontDesMoyennesSurLesDeuxCanaux)
{
    const auto signal = sinus (9000.0, 0.3, seconde / 4) + sinus (1000.0, 0.3, seconde / 4);
    const auto r = reglages (-30.0f, 12.0f);
    const auto mono = passer (48000.0, r, signal);

    // The same signal on both channels is the mono case, bit for bit, on each channel.
    const auto deux = passer (48000.0, r, signal, signal);
    EXPECT_EQ (deux.gauche, mono.gauche);
    EXPECT_EQ (deux.droite, mono.gauche);
    EXPECT_EQ (deux.reduction, mono.reduction);
    EXPECT_EQ (deux.relatif, mono.relatif);
    EXPECT_EQ (deux.aigu, mono.aigu);

    // On one channel only, on either side: the same relative level, half the power.
    for (const auto gauche : { true, false })
    {
        const auto un = gauche ? passer (48000.0, r, signal, silence (seconde / 4))
                               : passer (48000.0, r, silence (seconde / 4), signal);
        EXPECT_EQ (un.relatif, mono.relatif) << (gauche ? "left" : "right");
        for (size_t i = 0; i < un.aigu.size(); ++i)
            ASSERT_EQ (un.aigu[i], 0.5f * mono.aigu[i]) << "sample " << i;
    }

    // Half the power is an absolute level 3 dB lower, which shows where the absolute
    // term sets the reduction: a 12 kHz sine 10 dB over -80 dB is reduced by 10 dB on
    // both channels, by 7 dB on one.
    const auto faible = sinus (12000.0, std::sqrt (2e-7), seconde / 2);
    const auto surLesDeux = passer (48000.0, reglages (-20.0f, 20.0f), faible, faible);
    const auto surUn = passer (48000.0, reglages (-20.0f, 20.0f), faible, silence (seconde / 2));
    EXPECT_NEAR (moyenne (surLesDeux.reduction, seconde / 4, seconde / 2), 10.0, 0.05);
    EXPECT_NEAR (moyenne (surUn.reduction, seconde / 4, seconde / 2), 10.0 - 3.0103, 0.05);
}

TEST (Detecteur, UneSifflanteFaibleApresUneVoyelleForteEstJugeeContreLaVoixTenue)
{
    // Vowel: 1 kHz at power 0.125 for 0.3 s; 0.5 s of silence; then a sibilant 30 dB
    // quieter than the vowel (12 kHz quadrature). Judged against itself it would read
    // 0 dB; against the held vowel (-10 dB floor, -10 dB of decay) about -10 dB.
    const auto voyelle = sinus (1000.0, 0.5, 14400);
    const auto amplitude = std::sqrt (2.0 * 0.125e-3);
    const auto g = suite (suite (voyelle, silence (24000)), sinus (12000.0, amplitude, 4800));
    const auto d = suite (suite (voyelle, silence (24000)), sinus (12000.0, amplitude, 4800, 48000.0, pi / 2));
    const auto r = reglages (-20.0f, 20.0f);
    const auto apresVoyelle = passer (48000.0, r, g, d);
    const auto seule = quadrature (r, 12000.0, 0.125e-3, 4800);

    const size_t debutSifflante = 14400 + 24000;
    for (const size_t apres : { 480u, 2400u, 4700u })
    {
        const auto t = static_cast<double> (apres) / 48000.0;
        // The vowel's smoothed power leaves the hold about when the vowel stops.
        const auto attendu = -30.0 + 10.0 + 20.0 * (0.5 + t);
        const auto i = debutSifflante + apres;
        EXPECT_NEAR (apresVoyelle.relatif[i], attendu, 0.5) << apres << " samples into the sibilant";
        EXPECT_NEAR (apresVoyelle.reduction[i], 20.0 + attendu, 0.5) << apres << " samples into the sibilant";
        EXPECT_NEAR (seule.relatif[apres], 0.0, 0.05);
        EXPECT_NEAR (seule.reduction[apres], 20.0, 0.01);
    }
}
