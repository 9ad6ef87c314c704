/*
 * Tests the automatic setting from its small rules up to the whole analysis of a capture. Tables
 * of cases pin down frame lengths, peak search, rounding, percentile and threshold search;
 * synthetic signals with a whistle at a known time check the scan and the offline engine pass. The
 * last tests run analyserCapture on a generated voice, intact and then damaged, and compare its
 * result with the same steps called one by one.
 */
#include "OutilsAuto.h"

#include "autoreglage/Analyse.h"

#include <cmath>

using namespace velmora::autoreglage;

namespace
{
const auto raisonSansS = essai::utf8 ("je n'ai pas entendu de « s » : lance un passage chanté ou parlé");

juce::AudioBuffer<float> silence (int canaux, int n)
{
    juce::AudioBuffer<float> b (canaux, n);
    // A new AudioBuffer does not clear its samples, so silence has to be written.
    b.clear();
    return b;
}

// A 200 Hz "vowel" throughout, with a 6 kHz whistle of the same level from
// `debut` to `fin` seconds.
juce::AudioBuffer<float> voyelleEtSifflement (double fs, double secondes, double debut, double fin)
{
    const auto n = static_cast<int> (secondes * fs);
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / fs;
        auto x = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * t);
        // `debut` is included and `fin` is not, so equal times add no whistle at all.
        if (t >= debut && t < fin)
            x += 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 6000.0 * t);
        b.setSample (0, i, static_cast<float> (x));
        b.setSample (1, i, static_cast<float> (x));
    }
    return b;
}
} // namespace

// Each capture must fail in both places: the scan counts no frame, and the analysis gives the
// reason with no values and no summary, so a caller never finds half a result.
TEST (Analyse, CaptureWithoutAnyFrameOrSibilantIsRefusedWithTheNoSReason)
{
    struct Cas
    {
        const char* nom;
        juce::AudioBuffer<float> capture;
    };
    // At 48 kHz a frame is 1024 samples, so 1023 hold none. The last case sets the whistle at 9 s
    // in a capture of 2 s, which leaves the vowel alone.
    Cas cas[] = {
        { "one sample fewer than a 1024 frame", essai::bloc (2, 1023, 0.5f) },
        { "empty capture", juce::AudioBuffer<float> (2, 0) },
        { "no channel", juce::AudioBuffer<float> (0, 48000) },
        { "three seconds of digital silence", silence (2, 144000) },
        { "a vowel without any whistle", voyelleEtSifflement (48000.0, 2.0, 9.0, 9.0) },
    };
    for (auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        EXPECT_EQ (reperageSifflantes (c.capture, 48000.0).nombreTrames, 0);
        const auto r = analyserCapture (c.capture, 48000.0);
        EXPECT_EQ (r.erreur, raisonSansS);
        EXPECT_TRUE (r.valeurs.empty());
        EXPECT_TRUE (r.resume.isEmpty());
    }
}

// Frames are powers of two: 1024 / 48000 and 2048 / 96000 are both 21.3 ms. The very low and very
// high rates show the ends of the range, 256 and 8192. A rate of zero or below gives no frame but
// a segment of 1, so dividing by the segment length stays possible.
TEST (Analyse, FrameLengthIsAbout21MillisecondsAndSegmentsAreThreeTenths)
{
    struct Cas
    {
        double fs;
        int trame, segment;
    } cas[] = {
        { 44100.0, 1024, 13230 }, { 48000.0, 1024, 14400 }, { 88200.0, 2048, 26460 },
        { 96000.0, 2048, 28800 }, { 8000.0, 256, 2400 },    { 1000.0, 256, 300 },
        { 1.0e6, 8192, 300000 },  { 0.0, 0, 1 },             { -48000.0, 0, 1 },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.fs);
        EXPECT_EQ (longueurTrame (c.fs), c.trame);
        EXPECT_EQ (longueurSegment (c.fs), c.segment);
    }
    // n / seg + 1 segments.
    EXPECT_EQ (reperageSifflantes (silence (1, 28800), 48000.0).segmentsSifflants.size(), 3u);
    // 28799 / 14400 is 1, so two segments. One more sample makes the quotient 2 and adds a third
    // segment, still empty.
    EXPECT_EQ (reperageSifflantes (silence (1, 28799), 48000.0).segmentsSifflants.size(), 2u);
}

// Expected peaks are the lower edge of a band one semitone wide, not the loudest bin. From bin 122
// the band reaches 122 × 2^(1/12) = 129.3, so it is the lowest to hold 127 to 129, and 122 ×
// 46.875 = 5718.75 Hz. Likewise bin 200 is first held from bin 189. Power only from bin 227 up
// must give the first band, bin 86.
TEST (Analyse, SemitoneBandPeakFavoursTheLowestBandHoldingTheWholePeak)
{
    // 48 kHz, N = 1024: bins of 46.875 Hz.
    struct Cas
    {
        const char* nom;
        std::vector<int> casesPleines;
        double crete, proposee;
        const char* kHz;
    } cas[] = {
        { "steady 6 kHz tone in bins 127..129", { 127, 128, 129 }, 5718.75, 4400.0, "4,4" },
        { "power only above 10.6 kHz", { 227, 240, 300, 512 }, 86 * 46.875, 3500.0, "3,5" },
        { "single bin at 4 kHz: first band", { 86 }, 86 * 46.875, 3500.0, "3,5" },
        { "single bin at 9.4 kHz", { 200 }, 189 * 46.875, 6810.0, "6,8" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // A 1024-point transform has 1024 / 2 + 1 = 513 bins, from 0 Hz to half the sample rate.
        std::vector<double> spectre (513, 0.0);
        for (auto k : c.casesPleines)
            spectre[static_cast<size_t> (k)] = 1.0;
        const auto crete = frequenceCreteBandes (spectre, 1024, 48000.0);
        EXPECT_DOUBLE_EQ (crete, c.crete);
        EXPECT_DOUBLE_EQ (proposerFrequence (crete), c.proposee);
        EXPECT_EQ (texteKiloHertz (proposerFrequence (crete)), juce::String (c.kHz));
    }
}

// The expected values follow from dividing the peak by 1.3, rounding to tens and limiting to
// 3500..9000: 6006 / 1.3 = 4620, and 5739.5 / 1.3 = 4415, which goes up to 4420.
TEST (Analyse, ProposedFrequencyIsThirtyPercentBelowThePeakInTensWithinLimits)
{
    struct Cas
    {
        double crete, proposee;
    } cas[] = {
        { 4000.0, 3500.0 },  // 3080 before the limit
        { 6006.0, 4620.0 },  // 4620
        { 5746.0, 4420.0 },  // 4420
        { 5739.5, 4420.0 },  // 441.5 tens: halves away from zero
        { 5726.0, 4400.0 },  // 440.46 tens
        { 11700.0, 9000.0 }, // 9000 exactly
        { 12000.0, 9000.0 }, // 9230 before the limit
    };
    for (const auto& c : cas)
        EXPECT_DOUBLE_EQ (proposerFrequence (c.crete), c.proposee) << c.crete;
}

TEST (Analyse, ScanMarksTheSegmentsWhereTheWhistleSits)
{
    // Whistle from 1.05 to 1.35 s: segments 3 (0.9..1.2 s) and 4 (1.2..1.5 s) only.
    const auto capture = voyelleEtSifflement (48000.0, 3.0, 1.05, 1.35);
    const auto reperage = reperageSifflantes (capture, 48000.0);
    // 144000 samples / 14400 + 1 = 11 segments. An ASSERT, because the loop below says nothing
    // about a wrong count.
    ASSERT_EQ (reperage.segmentsSifflants.size(), 11u);
    for (size_t s = 0; s < reperage.segmentsSifflants.size(); ++s)
        EXPECT_EQ (reperage.segmentsSifflants[s], s == 3 || s == 4) << "segment " << s;
    // About 0.3 s of frames every 512 samples.
    EXPECT_GE (reperage.nombreTrames, 25);
    // 0.3 s × 48000 / 512 is about 28 frames. The range leaves room for frames that hold only part
    // of the whistle at either end.
    EXPECT_LE (reperage.nombreTrames, 30);
    // 6 kHz is bin 128, and the band that holds it with its neighbours starts at 5718.75 Hz, as in
    // the table of the band test. Three bins of tolerance allow for the spread of real frames.
    EXPECT_NEAR (reperage.frequenceCrete, 5718.75, 3 * 46.875);
    EXPECT_DOUBLE_EQ (reperage.frequenceProposee, proposerFrequence (reperage.frequenceCrete));
}

// The rank is ceil(0.9 × n) among the values whose bit is set, counted from the smallest. In the
// fourth case the bits keep 10, 8, 6 and 1: rank ceil(3.6) = 4 gives 10. With no value kept the
// result is 0, and lists of different lengths are read up to the shorter one.
TEST (Analyse, NearestRankNinetiethPercentileOfTheSibilantSegments)
{
    const std::vector<double> dix { 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 };
    struct Cas
    {
        const char* nom;
        std::vector<double> valeurs;
        std::vector<bool> segments;
        double attendu;
    } cas[] = {
        { "ten values: the ninth smallest", dix, std::vector<bool> (10, true), 9.0 },
        { "no sibilant segment", dix, std::vector<bool> (10, false), 0.0 },
        { "one value", { 3.5 }, { true }, 3.5 },
        { "only the set bits count", dix, { true, false, true, false, true, false, false, false, false, true }, 10.0 },
        { "eleven values: rank ceil(9.9) = 10", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, std::vector<bool> (11, true), 10.0 },
        { "bits beyond the values are ignored", { 4, 2 }, { true, true, true, true }, 4.0 },
        { "values beyond the bits are ignored", { 4, 2, 100 }, { true, true }, 4.0 },
    };
    for (const auto& c : cas)
        EXPECT_DOUBLE_EQ (centileReduction (c.valeurs, c.segments, 0.9), c.attendu) << c.nom;
}

// choisirSeuil gets a made-up reduction curve, so the number of calls can be checked as well as
// the answer. Two passes measure the ends, -50 and 0, and may settle the matter; otherwise 12
// halvings follow, which narrow 50 dB to about 0.012 dB. The result is then rounded to half a
// decibel: -23.4 becomes -23.5.
TEST (Analyse, ThresholdChoiceAtBothEndsAndByBisection)
{
    // A reduction that falls linearly with Threshold and crosses 5 dB at `croisement`.
    struct Cas
    {
        const char* nom;
        double aBas, aHaut, croisement;
        std::optional<double> seuil;
        int passes;
        const char* texte;
    } cas[] = {
        { "barely touched at -50: refused", 0.99, 0.0, -60.0, std::nullopt, 2, "" },
        { "exactly 1 dB at -50", 1.0, 0.0, -60.0, -50.0, 2, "\u221250" },
        { "at most 5 dB even at -50", 5.0, 0.0, -50.0, -50.0, 2, "\u221250" },
        { "5 dB already at 0", 9.0, 5.0, 0.0, 0.0, 2, "0" },
        { "crossing at -23.4", 8.0, 1.0, -23.4, -23.5, 14, "\u221223,5" },
        { "crossing at -24.0", 8.0, 1.0, -24.0, -24.0, 14, "\u221224" },
        { "crossing at -0.2", 8.0, 4.9, -0.2, 0.0, 14, "0" },
        { "crossing at -49.8", 5.1, 1.0, -49.8, -50.0, 14, "\u221250" },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        int passes = 0;
        const auto reduction = [&] (double t)
        {
            ++passes;
            // The ends return their own figures, whatever the slope says. For the cases settled in
            // two passes `croisement` therefore plays no part.
            if (t <= -50.0)
                return c.aBas;
            if (t >= 0.0)
                return c.aHaut;
            // Both branches are the same line, 5 + 0.1 × (croisement - t), so the curve has no
            // step at the crossing.
            return t <= c.croisement ? 5.0 + (c.croisement - t) * 0.1 : 5.0 - (t - c.croisement) * 0.1;
        };
        const auto seuil = choisirSeuil (reduction);
        EXPECT_EQ (passes, c.passes);
        // Once this holds, a value in `seuil` means there is one in `c.seuil` too, and both can be
        // dereferenced below.
        ASSERT_EQ (seuil.has_value(), c.seuil.has_value());
        if (seuil)
        {
            EXPECT_DOUBLE_EQ (*seuil, *c.seuil);
            // EXPECT_DOUBLE_EQ takes -0.0 for 0.0. The text also makes sure that a threshold
            // rounded up from -0.2 is not shown with a minus sign.
            EXPECT_EQ (texteSeuil (*seuil), essai::utf8 (c.texte));
        }
    }
}

// Thresholds are rounded to halves, away from zero on a tie: -7.75 is -15.5 halves, so -16 halves,
// shown as 8 with no decimal. The sign expected is U+2212, not the ASCII hyphen.
TEST (Analyse, SummaryTextsUseTheDecimalCommaAndTheMinusSign)
{
    struct Cas
    {
        double seuil;
        const char* texte;
    } seuils[] = {
        { -23.4, "\u221223,5" }, { -24.0, "\u221224" }, { -50.0, "\u221250" }, { 0.0, "0" },
        { -0.2, "0" },           { -0.3, "\u22120,5" }, { -7.75, "\u22128" },   { -12.5, "\u221212,5" },
    };
    for (const auto& c : seuils)
        EXPECT_EQ (texteSeuil (c.seuil), essai::utf8 (c.texte)) << c.seuil;

    EXPECT_EQ (texteKiloHertz (4620.0), "4,6");
    EXPECT_EQ (texteKiloHertz (9000.0), "9,0");
    EXPECT_EQ (texteKiloHertz (3500.0), "3,5");
    EXPECT_EQ (resumer (4620.0, -23.5, 5.2),
               essai::utf8 ("Les « s » à partir de 4,6 kHz, Threshold \u221223,5 dB \u2192 les plus forts calmés de 5 dB"));
    // The reduction is rounded to whole decibels in the sentence: 11.6 reads 12, and 5.2 above
    // reads 5.
    EXPECT_EQ (resumer (3500.0, 0.0, 11.6),
               essai::utf8 ("Les « s » à partir de 3,5 kHz, Threshold 0 dB \u2192 les plus forts calmés de 12 dB"));
}

TEST (Analyse, OfflineEnginePassReportsTheLargestReductionOfEachSegment)
{
    Reglages reglages;
    reglages.seuil = -50.0f;
    reglages.frequence = 4400.0f;
    // The range is also the ceiling checked at the end of this test: no segment may exceed 8 dB.
    reglages.plage = 8.0f;

    // Even an empty buffer has 0 / 14400 + 1 = 1 segment, with a reduction of 0.
    EXPECT_EQ (reductionParSegment (juce::AudioBuffer<float> (2, 0), 48000.0, reglages), std::vector<double> { 0.0 });
    const auto muet = reductionParSegment (silence (2, 30000), 48000.0, reglages);
    EXPECT_EQ (muet, std::vector<double> (3, 0.0));

    // Whistle from 1.05 to 1.35 s. Segments 1 and 2 lie between the vowel's onset
    // (segment 0) and the whistle: the look-ahead is no reason to reduce them.
    const auto valeurs = reductionParSegment (voyelleEtSifflement (48000.0, 3.0, 1.05, 1.35), 48000.0, reglages);
    // Checked before the fixed indices below are read. Segment 0 gets no limit of its own, as the
    // vowel's onset falls in it.
    ASSERT_EQ (valeurs.size(), 11u);
    EXPECT_LT (valeurs[1], 0.5);
    EXPECT_LT (valeurs[2], 0.5);
    EXPECT_GT (valeurs[3], 4.0);
    EXPECT_GT (valeurs[4], 4.0);
    for (auto v : valeurs)
        EXPECT_LE (v, 8.0 + 1e-3);
}

// Runs the whole analysis on a generated voice, then repeats its steps separately to confirm that
// the proposal matches the scan and reaches its target.
TEST (Analyse, SpokenSibilantsGiveSevenValuesInOrderAndAFiveDecibelProposal)
{
    const auto voix = essai::voixSifflante (2, 6.0);
    ASSERT_EQ (voix.getNumSamples(), 288000);
    const auto r = analyserCapture (voix, 48000.0);
    ASSERT_TRUE (r.erreur.isEmpty()) << r.erreur;

    // The order is part of the result, since the values are read by position further down.
    const char* ordre[] = { "mode", "plage", "ecoute", "mix", "sortie", "frequence", "seuil" };
    ASSERT_EQ (r.valeurs.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (r.valeurs[i].first, ordre[i]);
    EXPECT_EQ (r.valeurs[0].second, 0.0f);
    EXPECT_EQ (r.valeurs[1].second, 8.0f);
    EXPECT_EQ (r.valeurs[2].second, 0.0f);
    EXPECT_EQ (r.valeurs[3].second, 100.0f);
    EXPECT_EQ (r.valeurs[4].second, 0.0f);

    const auto frequence = r.valeurs[5].second;
    const auto seuil = r.valeurs[6].second;
    const auto reperage = reperageSifflantes (voix, 48000.0);
    EXPECT_GT (reperage.nombreTrames, 20);
    EXPECT_EQ (frequence, static_cast<float> (reperage.frequenceProposee));
    EXPECT_GE (frequence, 3500.0f);
    EXPECT_LE (frequence, 9000.0f);
    // The proposal is a multiple of 10, which a float holds exactly in this range, so the
    // remainder can be compared with zero.
    EXPECT_EQ (std::fmod (frequence, 10.0f), 0.0f);
    // Both bounds are strict because -50 and 0 can be chosen from the two end passes alone.
    EXPECT_GT (seuil, -50.0f) << "the bisection ran";
    EXPECT_LT (seuil, 0.0f);
    // Twice a multiple of 0.5 is a whole number.
    EXPECT_EQ (std::fmod (seuil * 2.0f, 1.0f), 0.0f);

    // The loudest sibilants (90th percentile of the segments) are calmed by about 5 dB.
    Reglages reglages;
    reglages.seuil = seuil;
    reglages.frequence = frequence;
    reglages.plage = 8.0f;
    // The scan and the engine pass cut the capture into the same segments, so the bits of one
    // select the values of the other.
    const auto reduction = centileReduction (reductionParSegment (voix, 48000.0, reglages), reperage.segmentsSifflants, 0.9);
    // The threshold is rounded to half a decibel after the search, so the reduction lands near 5
    // dB rather than on it.
    EXPECT_NEAR (reduction, 5.0, 0.5);
    // Exact equality: the summary must quote the reduction measured at the rounded threshold, not
    // one from an earlier step of the search.
    EXPECT_EQ (r.resume, resumer (frequence, seuil, reduction));
    std::cout << "[ voix     ] " << r.resume << std::endl;
}

TEST (Analyse, NonFiniteSamplesOrRatesGiveFiniteSettingsOrTheNoSReason)
{
    auto abimee = essai::voixSifflante (2, 6.0);
    // The last index is 280244, so `i + 1` stays within the 288000 samples. The two channels are
    // damaged at different samples.
    for (int i = 1000; i < abimee.getNumSamples(); i += 9973)
    {
        abimee.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        abimee.setSample (1, i + 1, std::numeric_limits<float>::infinity());
    }
    const auto r = analyserCapture (abimee, 48000.0);
    // Both outcomes are accepted, a full set of finite values or the usual refusal. What is ruled
    // out is a NaN or an infinity reaching a setting.
    if (r.erreur.isEmpty())
    {
        ASSERT_EQ (r.valeurs.size(), 7u);
        for (const auto& [id, valeur] : r.valeurs)
            EXPECT_TRUE (std::isfinite (valeur)) << id;
        EXPECT_TRUE (r.resume.startsWith (essai::utf8 ("Les « s » à partir de "))) << r.resume;
    }
    else
    {
        EXPECT_EQ (r.erreur, raisonSansS);
    }

    const auto voix = essai::voixSifflante (1, 1.0);
    // NaN needs its own case: every ordered comparison with it is false, so a test such as `fs <=
    // 0` would let it through.
    for (auto fs : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (analyserCapture (voix, fs).erreur, raisonSansS) << fs;
}
