// The display's spectrum, readout and hollow, driven through a real metering feed.
#include "editor/CreuxReduction.h"
#include "editor/SpectreVoix.h"
#include "editor/TransformeeReelle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
// Drives the spectrum trace, the reduction readout and the hollow's curve with known signals and
// settings. ecrire publishes a signal as one block, SpectreVoix::analyser reads the feed and
// updates one dB level per column, and niveau finds a column by frequency through colonneDe.
// Holding and falling are counted per call to analyser, so the tests call it once per simulated
// tick. The remaining tests call the calculations directly, and the last one compares
// TransformeeReelle with the framework's own transform.
constexpr int colonnes = 548; // the editor's spectrum panel
constexpr double fs = 48000.0;

// Writes `n` samples of `signal` into the feed as one processed block would.
template <typename Signal>
void ecrire (FluxMesures& flux, int n, Signal signal)
{
    // Only the mono signal matters here: zeros serves as two of the other inputs, and the power
    // ratios stay at 0.
    std::vector<float> mono (static_cast<size_t> (n)), zeros (static_cast<size_t> (n), 0.0f);
    std::vector<double> rapports (static_cast<size_t> (n), 0.0);
    for (int i = 0; i < n; ++i)
        mono[static_cast<size_t> (i)] = signal (i);
    auto bloc = flux.commencerBloc();
    flux.ajouterMorceau (bloc, mono.data(), zeros.data(), zeros.data(), rapports.data(), n);
    flux.publierBloc (bloc, n);
}

// The values are captured by copy, so the returned signal can outlive this call. Its phase assumes
// the rate fs.
auto sinus (double frequence, double amplitude)
{
    return [=] (int i) { return static_cast<float> (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequence * i / fs)); };
}

// 400 is 20000 / 50, the span of the axis. For 1000 Hz, ln 20 / ln 400 = 0.5, about column 274 of
// 548.
int colonneDe (double f)
{
    return static_cast<int> (std::floor (std::log (f / 50.0) / std::log (400.0) * colonnes));
}

struct Spectre : ::testing::Test
{
    FluxMesures flux;
    SpectreVoix spectre;

    void SetUp() override
    {
        flux.preparer (fs, 0);
        spectre.redimensionner (colonnes);
    }

    // The index isn't checked: f must be at least 50 Hz and below 20 kHz, which would give 548,
    // one past the last column.
    float niveau (double f) const { return spectre.affiche()[static_cast<size_t> (colonneDe (f))]; }
};
} // namespace

TEST (EcranSpectre, LesColonnesCouvrent50HzA20kHzEnLogarithme)
{
    struct Cas
    {
        double position, attendue;
    };
    // Halfway across, 50 × √400 = 1000 Hz. Positions outside the panel are held to its ends: -3
    // reads as 50 Hz and 600 as 20 kHz.
    for (const auto& c : { Cas { 0.0, 50.0 }, Cas { 274.0, 1000.0 }, Cas { 548.0, 20000.0 }, Cas { -3.0, 50.0 }, Cas { 600.0, 20000.0 } })
        EXPECT_NEAR (SpectreVoix::frequenceA (c.position, colonnes), c.attendue, c.attendue * 1e-9) << c.position;
}

TEST (EcranSpectre, UneBandeLargePrendSonBinLePlusFortEtUneEtroiteInterpoleLaPuissance)
{
    // A magnitude of 1024 reads as 0 dB, so 1.024, a thousandth of it, reads as -60 dB.
    std::vector<float> m (SpectreVoix::taille / 2 + 1, 1.024f); // −60 dB everywhere
    m[100] = 1024.0f;
    // Bin 2048 is never read, whatever the band.
    m[2048] = 1.0e12f;
    // 1171.875 Hz per 100 bins at 48 kHz: bins 98..102 cover the band.
    EXPECT_NEAR (SpectreVoix::niveauBande (m.data(), 1150.0, 1190.0, fs), 0.0, 1e-4);
    EXPECT_NEAR (SpectreVoix::niveauBande (m.data(), 2000.0, 3000.0, fs), -60.0, 1e-3);
    // Halfway between bins 99 and 100 (centre 99.5 × 11.71875 Hz): half of each power.
    const auto centre = 99.5 * fs / SpectreVoix::taille;
    // Averaging powers gives about -3 dB; averaging magnitudes would give about -6 dB and fail.
    const auto attendu = 20.0 * std::log10 (std::sqrt (0.5 * 1024.0 * 1024.0 + 0.5 * 1.024 * 1.024) / 1024.0);
    EXPECT_NEAR (SpectreVoix::niveauBande (m.data(), centre - 1.0, centre + 1.0, fs), attendu, 1e-3);
    // This band crosses 24 kHz, half the rate: reading the huge value in bin 2048 would show up at
    // once. The next one lies wholly beyond the array and is narrow, so it tests the
    // interpolation's bounds.
    EXPECT_NEAR (SpectreVoix::niveauBande (m.data(), 23000.0, 30000.0, fs), -60.0, 1e-3);
    EXPECT_NEAR (SpectreVoix::niveauBande (m.data(), 40000.0, 40001.0, fs), -60.0, 1e-3);
    std::fill (m.begin(), m.end(), 0.0f);
    // Zero magnitudes must give the floor itself, not the infinity of a logarithm of 0.
    EXPECT_EQ (SpectreVoix::niveauBande (m.data(), 1000.0, 2000.0, fs), SpectreVoix::plancher);
}

TEST_F (Spectre, UnSinusPleinEchelleCulminePresDe0dBDansSaColonne)
{
    // On a bin centre, where columns are narrower than a bin: the smoothing over the
    // neighbours costs about 1 dB, a wrong scale 6 or more.
    const auto f = 43 * fs / SpectreVoix::taille;
    ecrire (flux, 8192, sinus (f, 1.0));
    ASSERT_TRUE (spectre.analyser (flux, fs));
    const auto& v = spectre.affiche();
    const auto pic = std::max_element (v.begin(), v.end());
    // A column here is about 5.5 Hz wide against 11.7 Hz for a bin, so the peak may land one
    // column away.
    EXPECT_NEAR (static_cast<int> (std::distance (v.begin(), pic)), colonneDe (f), 1);
    EXPECT_GT (*pic, -2.0f);
    EXPECT_LT (*pic, 0.5f);
    EXPECT_LT (niveau (100.0), -60.0);
    EXPECT_LT (niveau (15000.0), -60.0);
}

TEST_F (Spectre, UneFrequenceNulleSeLitComme48kHz)
{
    ecrire (flux, 8192, sinus (1000.0, 1.0));
    SpectreVoix autre;
    autre.redimensionner (colonnes);
    spectre.analyser (flux, fs);
    // analyser leaves the samples in the feed, so a second trace can read the same ones; a rate of
    // 0 must then give identical columns.
    autre.analyser (flux, 0.0);
    EXPECT_EQ (spectre.affiche(), autre.affiche());
}

TEST_F (Spectre, LesMonteesSontImmediatesEtLesDescentesLimiteesA1virgule2dBParAnalyse)
{
    ecrire (flux, 8192, sinus (1000.0, 1.0));
    spectre.analyser (flux, fs);
    const auto haut = niveau (1000.0);
    ecrire (flux, 8192, [] (int) { return 0.0f; }); // the host keeps sending silence
    for (int tour = 1; tour <= 5; ++tour)
    {
        // One new sample makes each call count as a tick with audio. Without it, the first three
        // calls would hold the trace instead of lowering it.
        ecrire (flux, 1, [] (int) { return 0.0f; });
        ASSERT_TRUE (spectre.analyser (flux, fs));
        EXPECT_NEAR (niveau (1000.0), haut - 1.2f * static_cast<float> (tour), 1e-3) << tour;
    }
}

TEST_F (Spectre, SansAudioIlResteTroisToursPuisTombeJusquAuPlancher)
{
    ecrire (flux, 8192, sinus (1000.0, 1.0));
    spectre.analyser (flux, fs);
    const auto avant = spectre.affiche();
    // The return value says whether the trace changed, so it is false while the trace is held.
    for (int tour = 1; tour <= 3; ++tour)
        EXPECT_FALSE (spectre.analyser (flux, fs)) << tour;
    EXPECT_EQ (spectre.affiche(), avant);

    EXPECT_TRUE (spectre.analyser (flux, fs));
    for (size_t j = 0; j < avant.size(); ++j)
        ASSERT_NEAR (spectre.affiche()[j], std::max (avant[j] - 1.2f, -100.0f), 1e-4) << j;

    // Starts at 1 for the fall already made above. From 0 dB, 100 / 1.2 takes 84 falls, so the
    // limit of 100 only stops a trace that never settles.
    int tours = 1;
    while (spectre.analyser (flux, fs))
        ASSERT_LT (++tours, 100);
    for (auto v : spectre.affiche())
        ASSERT_EQ (v, -100.0f);
    EXPECT_FALSE (spectre.analyser (flux, fs));
}

TEST_F (Spectre, UnNouveauTraceGardeSesColonnesEtAjouteDesColonnesAuPlancher)
{
    ecrire (flux, 8192, sinus (1000.0, 1.0));
    spectre.analyser (flux, fs);
    const auto avant = spectre.affiche();
    // Columns are kept by index, not by frequency: column 274 stood for 1000 Hz and now stands for
    // about 948 Hz, until the next analysis.
    spectre.redimensionner (colonnes + 10);
    ASSERT_EQ (spectre.affiche().size(), static_cast<size_t> (colonnes + 10));
    EXPECT_TRUE (std::equal (avant.begin(), avant.end(), spectre.affiche().begin()));
    EXPECT_EQ (spectre.affiche().back(), -100.0f);
}

TEST (EcranLecture, LaLectureTientLaCreteEtTombeDe1dBParTour)
{
    struct Cas
    {
        float affichee, recente, attendue;
    };
    // The readout takes the larger of the recent reduction and the shown one less 1 dB, then shows
    // 0 below 0.05. So 3 with 2.5 gives 2.5, 3 with 1 gives 2, and 1.04 with 0 leaves 0.04, shown
    // as 0.
    for (const auto& c : { Cas { 0.0f, 5.0f, 5.0f }, Cas { 5.0f, 0.0f, 4.0f }, Cas { 3.0f, 2.5f, 2.5f },
                           Cas { 3.0f, 1.0f, 2.0f }, Cas { 1.04f, 0.0f, 0.0f }, Cas { 0.5f, 0.0f, 0.0f },
                           Cas { 0.0f, 0.04f, 0.0f }, Cas { 0.0f, 0.06f, 0.06f } })
        EXPECT_FLOAT_EQ (creuxReduction::suivre (c.affichee, c.recente), c.attendue) << c.affichee << " " << c.recente;
}

TEST (EcranLecture, LeCreuxSuitLeModeEtLeMix)
{
    // split and sec keep the default mode, which the rows below expect to be Split.
    Reglages split, large, moitie, sec;
    large.mode = 1;
    moitie.mode = 1;
    moitie.mix = 50.0f;
    sec.mix = 0.0f;
    struct Cas
    {
        const char* nom;
        // Held by reference, so the settings must outlive the table.
        const Reglages& reglages;
        double f, reduction, attendue, tolerance;
    };
    // Mix blends amplitudes, not decibels: 6 dB at half mix gives 0.5 × 0.501 + 0.5 = 0.751, about
    // -2.5 dB rather than -3.
    const Cas cas[] = {
        { "sans réduction", split, 10000.0, 0.0, 0.0, 0.0 },
        { "Wide plat", large, 200.0, 6.0, -6.0, 1e-9 },
        { "Wide plat en haut", large, 15000.0, 6.0, -6.0, 1e-9 },
        { "Wide à moitié mélangé", moitie, 1000.0, 6.0, 20.0 * std::log10 (0.5 * std::pow (10.0, -0.3) + 0.5), 1e-9 },
        { "Split sous la fréquence", split, 500.0, 8.0, 0.0, 0.01 },
        { "Split bien au-dessus", split, 18000.0, 8.0, -8.0, 0.1 },
        { "Mix à 0", sec, 18000.0, 8.0, 0.0, 1e-9 },
    };
    for (const auto& c : cas)
        EXPECT_NEAR (creuxReduction::variationDb (c.f, c.reglages, c.reduction, fs), c.attendue, c.tolerance) << c.nom;
    // A rate of 0 is read as 48 kHz, with exactly the same result.
    EXPECT_EQ (creuxReduction::variationDb (7000.0, split, 8.0, 0.0), creuxReduction::variationDb (7000.0, split, 8.0, 48000.0));
}

TEST (EcranSpectre, LaTransformeeDeDemiLongueurDonneLesMagnitudesDeLaTransformeeReelleDuCadriciel)
{
    constexpr int ordre = SpectreVoix::ordre;
    constexpr int n = 1 << ordre;
    // A fixed seed gives the same noise on every run.
    juce::Random alea (7);
    struct Cas
    {
        const char* nom;
        std::function<float (int)> signal;
    };
    // The constant and the alternating signal put all their energy in bin 0 and bin n / 2, the two
    // ends a half-length transform has to work out separately.
    const Cas cas[] {
        { "continu", [] (int) { return 0.5f; } },
        { "impulsion", [] (int i) { return i == 3 ? 1.0f : 0.0f; } },
        { "sinus sur un bin", [] (int i) { return static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 100.0 * i / n)); } },
        { "sinus entre deux bins", sinus (6123.4, 0.8) },
        { "Nyquist", [] (int i) { return i % 2 == 0 ? 0.25f : -0.25f; } },
        { "bruit", [&alea] (int) { return alea.nextFloat() * 2.0f - 1.0f; } },
    };
    TransformeeReelle transformee (ordre);
    juce::dsp::FFT cadriciel (ordre);
    for (const auto& c : cas)
    {
        // The framework transforms in place and needs 2n floats; only the first n / 2 + 1 results
        // are compared.
        std::vector<float> signal (n), attendu (2 * n, 0.0f), obtenu (n / 2 + 1);
        // One call fills both buffers. The noise moves on at each call, so calling twice would
        // give the two transforms different signals.
        for (int i = 0; i < n; ++i)
            signal[static_cast<size_t> (i)] = attendu[static_cast<size_t> (i)] = c.signal (i);
        cadriciel.performFrequencyOnlyForwardTransform (attendu.data());
        transformee.magnitudes (signal.data(), obtenu.data());
        const auto crete = *std::max_element (attendu.begin(), attendu.begin() + n / 2 + 1);
        // The tolerance follows the strongest bin, since rounding error grows with it: the
        // impulse, whose bins are all 1, is allowed 1.1e-5.
        for (int k = 0; k <= n / 2; ++k)
            ASSERT_NEAR (obtenu[static_cast<size_t> (k)], attendu[static_cast<size_t> (k)], 1.0e-5f * crete + 1.0e-6f)
                << c.nom << ", bin " << k;
    }
}
