// The processor driven directly: snapshot rounding, value texts, the callback frame.
#include "Signaux.h"
#include "processor/SibilorProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// GoogleTest builds a new fixture for each TEST_F, so a test starts with its own unprepared
// processor. Within one test, the processor's state carries over from call to call.
struct Processeur : ::testing::Test
{
    SibilorProcessor processeur;

    // The processor's output for `entree` in one host block.
    juce::AudioBuffer<float> traiter (juce::AudioBuffer<float> entree)
    {
        // processBlock works in place on this by-value copy, so the caller's `entree` stays intact
        // and can then be given to sortieMoteur for comparison.
        juce::MidiBuffer midi;
        processeur.processBlock (entree, midi);
        return entree;
    }

    // A failed ASSERT here returns from this helper only; the calling test goes on, marked as
    // failed. 512 is just the block size announced: tests then pass 4000 or 5000 samples in one
    // block and expect exactly the engine's output.
    void preparer (int canaux, double frequence = 48000.0)
    {
        const auto ensemble = juce::AudioChannelSet::canonicalChannelSet (canaux);
        ASSERT_TRUE (processeur.setBusesLayout ({ { ensemble }, { ensemble } }));
        processeur.prepareToPlay (frequence, 512);
    }
};

// A fresh engine's output at default settings, in one pass.
juce::AudioBuffer<float> sortieMoteur (juce::AudioBuffer<float> entree, double frequence)
{
    // A new engine per call remembers no earlier sound, so its output is the reference for a
    // processor that has just been prepared. Reglages {} matches that processor only while its
    // parameters are still at their defaults.
    MoteurSifflantes moteur;
    moteur.preparer (frequence);
    moteur.traiter (entree.getArrayOfWritePointers(), entree.getNumChannels(), entree.getNumSamples(), Reglages {},
                    nullptr, nullptr, nullptr);
    return entree;
}

// Raw values in parameter order: seuil, frequence, plage, mode, ecoute, sortie, mix. They must
// round to the values of Reglages {}, because the test below changes one of them and compares all
// seven fields.
std::array<float, parametres::nombre> brutesParDefaut()
{
    return { -20.0f, 6000.0f, 8.0f, 0.0f, 0.0f, 0.0f, 100.0f };
}
} // namespace

TEST (Arrondi, LeClicheArronditChaqueParametreSelonSaRegle)
{
    struct Cas
    {
        int indice;
        float brut;
        Reglages attendu;
    };
    // Starting from the defaults and changing one field makes each case also check that rounding
    // one raw value leaves the other six alone.
    const auto avec = [] (auto modifier)
    {
        Reglages r;
        modifier (r);
        return r;
    };
    // seuil and sortie go to tenths (-20.07 gives -20.1), frequence and mix to whole numbers
    // (6000.4 gives 6000, 6000.5 gives 6001). mode and ecoute switch on strictly above 0.5, so 0.5
    // itself stays off. mode ends at 0 or 1 even for -3, 1.5 and NaN.
    const Cas cas[] = {
        { 0, -20.03f, avec ([] (Reglages& r) { r.seuil = -20.0f; }) },
        { 0, -20.07f, avec ([] (Reglages& r) { r.seuil = -20.1f; }) },
        { 0, -0.04f, avec ([] (Reglages& r) { r.seuil = -0.0f; }) },
        { 1, 6000.4f, avec ([] (Reglages& r) { r.frequence = 6000.0f; }) },
        { 1, 6000.5f, avec ([] (Reglages& r) { r.frequence = 6001.0f; }) },
        { 2, 7.96f, avec ([] (Reglages& r) { r.plage = 8.0f; }) },
        { 3, 0.49f, avec ([] (Reglages& r) { r.mode = 0; }) },
        { 3, 0.5f, avec ([] (Reglages& r) { r.mode = 0; }) },
        { 3, 0.51f, avec ([] (Reglages& r) { r.mode = 1; }) },
        { 3, 1.5f, avec ([] (Reglages& r) { r.mode = 1; }) },
        { 3, -3.0f, avec ([] (Reglages& r) { r.mode = 0; }) },
        { 3, NAN, avec ([] (Reglages& r) { r.mode = 0; }) },
        { 4, 0.5f, avec ([] (Reglages& r) { r.ecoute = false; }) },
        { 4, 0.51f, avec ([] (Reglages& r) { r.ecoute = true; }) },
        { 5, 0.05f, avec ([] (Reglages& r) { r.sortie = 0.1f; }) },
        { 5, -11.95f, avec ([] (Reglages& r) { r.sortie = -12.0f; }) },
        { 6, 99.5f, avec ([] (Reglages& r) { r.mix = 100.0f; }) },
        { 6, 49.4f, avec ([] (Reglages& r) { r.mix = 49.0f; }) },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (parametres::identifiants[static_cast<size_t> (c.indice)]) + " = " + juce::String (c.brut, 3));
        auto brutes = brutesParDefaut();
        brutes[static_cast<size_t> (c.indice)] = c.brut;
        const auto r = parametres::arrondir (brutes);
        // The tolerance of a few last-place units allows for tenths that a float cannot hold
        // exactly, such as -20.1, and takes -0 and 0 as equal.
        EXPECT_FLOAT_EQ (r.seuil, c.attendu.seuil);
        EXPECT_FLOAT_EQ (r.frequence, c.attendu.frequence);
        EXPECT_FLOAT_EQ (r.plage, c.attendu.plage);
        EXPECT_EQ (r.mode, c.attendu.mode);
        EXPECT_EQ (r.ecoute, c.attendu.ecoute);
        EXPECT_FLOAT_EQ (r.sortie, c.attendu.sortie);
        EXPECT_FLOAT_EQ (r.mix, c.attendu.mix);
    }
}

TEST_F (Processeur, UneInstanceNeuveLitLesValeursParDefaut)
{
    // Read without calling preparer: the settings must be there before the host prepares anything.
    // These equalities are also what lets sortieMoteur stand in for the processor with Reglages
    // {}.
    const auto r = processeur.lireReglages();
    const Reglages defauts;
    EXPECT_FLOAT_EQ (r.seuil, defauts.seuil);
    EXPECT_FLOAT_EQ (r.frequence, defauts.frequence);
    EXPECT_FLOAT_EQ (r.plage, defauts.plage);
    EXPECT_EQ (r.mode, defauts.mode);
    EXPECT_EQ (r.ecoute, defauts.ecoute);
    EXPECT_FLOAT_EQ (r.sortie, defauts.sortie);
    EXPECT_FLOAT_EQ (r.mix, defauts.mix);
}

// The host's parameters are the rows of the settings table, in its order (index i of
// valeursBrutes is row i): same bounds, step and default, through the real tree.
TEST_F (Processeur, LesParametresSontLesLignesDeLaTableDesPlages)
{
    const auto& liste = processeur.getParameters();
    // Fatal on purpose: the loop uses one index for the host's list, the table and the
    // identifiers, so a different count would read past the end of one.
    ASSERT_EQ (static_cast<size_t> (liste.size()), plages::nombre);
    for (size_t i = 0; i < plages::nombre; ++i)
    {
        const auto& ligne = plages::table[i];
        SCOPED_TRACE (ligne.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (liste[static_cast<int> (i)]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, ligne.id);
        EXPECT_EQ (processeur.arbre().getParameter (parametres::identifiants[i]), p);

        const auto& plage = p->getNormalisableRange();
        EXPECT_EQ (plage.start, ligne.min);
        EXPECT_EQ (plage.end, ligne.max);
        EXPECT_EQ (plage.interval, ligne.pas);
        // The default comes back through the host's 0 to 1 scale, which can shift its last bits;
        // snapping to the nearest step removes that before the exact comparison.
        EXPECT_EQ (plage.snapToLegalValue (plage.convertFrom0to1 (p->getDefaultValue())), ligne.defaut);
    }
}

TEST_F (Processeur, LeTexteTapeDansLHoteEstLuPuisBorne)
{
    auto* frequence = processeur.arbre().getParameter ("frequence");
    // 1500 and 20000 lie outside the range and come back as its ends, 2000 and 12000; a unit after
    // the number does no harm. getValueForText answers on the 0 to 1 scale, hence the conversion
    // back to hertz.
    const std::pair<const char*, float> cas[] = { { "7000", 7000.0f }, { "1500", 2000.0f }, { "7000 Hz", 7000.0f }, { "20000", 12000.0f } };
    for (const auto& [texte, attendu] : cas)
        EXPECT_NEAR (frequence->convertFrom0to1 (frequence->getValueForText (texte)), attendu, 0.5f) << texte;

    auto* sortie = processeur.arbre().getParameter ("sortie");
    EXPECT_NEAR (sortie->convertFrom0to1 (sortie->getValueForText ("+3.5")), 3.5f, 1e-4f);
    EXPECT_NEAR (sortie->convertFrom0to1 (sortie->getValueForText ("-40")), -12.0f, 1e-4f);
}

TEST_F (Processeur, LesDispositionsAccepteesSontMonoEtStereoIdentiques)
{
    using Ensemble = juce::AudioChannelSet;
    using Disposition = juce::AudioProcessor::BusesLayout;
    // Matching input and output is not enough: the disabled pair and the three-channel pair match
    // and are still refused. The last row has no input bus at all.
    const std::pair<Disposition, bool> cas[] = {
        { { { Ensemble::mono() }, { Ensemble::mono() } }, true },
        { { { Ensemble::stereo() }, { Ensemble::stereo() } }, true },
        { { { Ensemble::mono() }, { Ensemble::stereo() } }, false },
        { { { Ensemble::disabled() }, { Ensemble::disabled() } }, false },
        { { { Ensemble::createLCR() }, { Ensemble::createLCR() } }, false },
        { { {}, { Ensemble::stereo() } }, false },
    };
    for (const auto& [disposition, accepte] : cas)
        EXPECT_EQ (processeur.isBusesLayoutSupported (disposition), accepte)
            << disposition.getMainInputChannelSet().getDescription() << " → " << disposition.getMainOutputChannelSet().getDescription();
}

TEST_F (Processeur, UnePisteMonoAnalyseLeCanalZeroEtEgaleLeMoteur)
{
    preparer (1);
    const auto entree = signaux::voix (1, 5000, 48000.0);
    EXPECT_EQ (signaux::ecartMax (traiter (entree), sortieMoteur (entree, 48000.0)), 0.0f);
}

TEST_F (Processeur, LesCanauxAuDelaDuBusSontReduitsAuSilence)
{
    preparer (2);
    auto tampon = signaux::voix (4, 700, 48000.0);
    juce::MidiBuffer midi;
    processeur.processBlock (tampon, midi);
    for (int c : { 2, 3 })
        EXPECT_EQ (tampon.getMagnitude (c, 0, 700), 0.0f) << c;
    // Without this check, a processor that silenced everything would pass. The latency at 48 kHz
    // is 72 samples, so 700 samples reach well past the initial delay.
    EXPECT_GT (tampon.getMagnitude (0, 0, 700), 0.0f);
}

TEST_F (Processeur, UnBlocVideOuTropEtroitEstLaisseTel)
{
    preparer (2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> vide (2, 0);
    processeur.processBlock (vide, midi);

    // One channel for a processor prepared in stereo: the block must come back untouched rather
    // than be processed in part.
    auto etroit = signaux::voix (1, 256, 48000.0);
    const auto avant = etroit;
    processeur.processBlock (etroit, midi);
    EXPECT_EQ (signaux::ecartMax (etroit, avant), 0.0f);
    // Still at the start after both blocks: a refused block must not move the ring on either.
    EXPECT_EQ (processeur.flux().positionAnneau(), 0);
}

TEST_F (Processeur, UnNouveauPrepareRepartDuSilenceEtAnnonceSaLatence)
{
    preparer (2, 44100.0);
    // The latency is 1.5 ms rounded to whole samples: 0.0015 × 44100 = 66.15 gives 66, and 0.0015
    // × 96000 gives 144.
    EXPECT_EQ (processeur.getLatencySamples(), 66);
    // Fills the processor with sound at the old rate; any of it surviving the second preparation
    // would show as a difference from the fresh engine below.
    traiter (signaux::voix (2, 4000, 44100.0));

    preparer (2, 96000.0);
    EXPECT_EQ (processeur.getLatencySamples(), 144);
    const auto entree = signaux::voix (2, 4000, 96000.0, 7);
    EXPECT_EQ (signaux::ecartMax (traiter (entree), sortieMoteur (entree, 96000.0)), 0.0f);
}

// A host rate from a damaged project (1e12 asked for gigabytes of look-ahead) or no rate
// at all: the processor prepares at the nearest rate it works at, and runs as there.
TEST_F (Processeur, UneFrequenceHorsDePorteePrepareALaPlusProcheUtilisable)
{
    constexpr auto infini = std::numeric_limits<double>::infinity();
    // Finite rates above 768000 are brought down to it, even 1e300. Zero, negative, NaN and
    // infinite rates fall back to 48000, so positive infinity does not go to the upper limit.
    const std::pair<double, double> cas[] = {
        { 1.0e12, 768000.0 }, { 768001.0, 768000.0 }, { 768000.0, 768000.0 },
        { 1.0e300, 768000.0 }, { std::numeric_limits<double>::quiet_NaN(), 48000.0 }, { 0.0, 48000.0 },
        { -44100.0, 48000.0 }, { -infini, 48000.0 }, { infini, 48000.0 },
    };
    for (const auto& [hote, utilisee] : cas)
    {
        SCOPED_TRACE (juce::String (hote) + " Hz");
        preparer (2, hote);
        EXPECT_EQ (processeur.getLatencySamples(), static_cast<int> (std::lround (0.0015 * utilisee)));
        // The signal is made at the rate really used, not the host's, so that the reference engine
        // runs under the same conditions. The expected latency follows that rate too: 1152 samples
        // at 768000.
        const auto entree = signaux::voix (2, 4000, utilisee, 3);
        EXPECT_EQ (signaux::ecartMax (traiter (entree), sortieMoteur (entree, utilisee)), 0.0f);
    }
}

TEST_F (Processeur, SeuilDActiviteAuDessusDeUnMillieme)
{
    preparer (1);
    juce::MidiBuffer midi;
    // In this order: the fresh processor has no activity until the louder block.
    const std::pair<float, bool> cas[] = { { 0.001f, false }, { 0.0011f, true } };
    for (const auto& [crete, active] : cas)
    {
        juce::AudioBuffer<float> tampon (1, 256);
        tampon.clear();
        // A single negative sample in a silent block: activity must come from the absolute peak,
        // and 0.001 itself must not count.
        tampon.setSample (0, 100, -crete);
        processeur.processBlock (tampon, midi);
        EXPECT_EQ (processeur.flux().derniereActiviteMs() > 0.0, active) << crete;
    }
}
