/*
 * Runs `sibilor render` on generated files and checks the sound, the timing, the file format and
 * the printed summary. The tests share a pattern: a table of cases, an input written with
 * outil::ecrire, a run of the tool, then the output read back and measured with ecart. The
 * reference for the sound is the built VST3, hosted in this process and fed the same blocks and
 * settings. Float files are used where samples must match exactly, since they add no quantisation.
 */
#include "HotePlugin.h"
#include "Outil.h"

#include "processor/SibilorProcessor.h"

#include <cmath>
#include <limits>

namespace
{
using outil::DossierEssai;

// One setting in two forms: the text goes to the command line, the number to the hosted plug-in.
// Both must give the same value, or the two renders differ for no fault of the tool.
struct Reglage
{
    const char* id;
    const char* texte; // as typed after --<id>
    float brut;        // the same plain value
};

// The largest absolute difference and the sample where it was first met; `ou` stays -1 when
// nothing differs.
struct Ecart
{
    float maximum = 0.0f;
    int ou = -1;
};

Ecart ecart (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int decalage = 0)
{
    Ecart e;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto j = i + decalage;
            const auto autre = j >= 0 && j < b.getNumSamples() ? b.getSample (c, j) : 0.0f;
            const auto d = std::abs (a.getSample (c, i) - autre);
            if (d > e.maximum)
                e = { d, i };
        }
    return e;
}

// Each setting becomes two arguments, "--seuil" then "-35". The value is decoded as UTF-8 because
// a text may hold the typographic minus (U+2212), as "−3" does.
juce::StringArray argumentsReglages (const std::vector<Reglage>& reglages)
{
    juce::StringArray a;
    for (const auto& r : reglages)
        a.addArray ({ juce::String ("--") + r.id, juce::String::fromUTF8 (r.texte) });
    return a;
}

// What a host gets from the built VST3 for the same input: the same blocks, the input
// followed by `latence` zeros, the first `latence` output samples dropped.
juce::AudioBuffer<float> rendreParVst3 (const juce::AudioBuffer<float>& entree, double frequence, int bloc,
                                        const std::vector<Reglage>& reglages)
{
    const auto canaux = entree.getNumChannels();
    const auto n = entree.getNumSamples();
    juce::AudioBuffer<float> sortie (canaux, n);
    auto instance = hote::chargerVst3 (frequence, bloc);
    if (instance == nullptr || ! hote::preparer (*instance, canaux, frequence, bloc))
    {
        // A function that returns a value cannot use ASSERT. The failure is recorded and the
        // caller goes on with a buffer of the right size that holds no render.
        ADD_FAILURE() << "VST3 non préparé pour " << canaux << " canaux";
        return sortie;
    }
    // Lets messages already queued be handled, for 100 ms, before the parameters are set.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // Normalised values from the plug-in's own ranges, as a host's automation would send.
    SibilorProcessor reference;
    // `reference` never processes audio; it only supplies the ranges. The plain value is clamped,
    // snapped to a legal step and then normalised, because setValue takes 0 to 1. An unknown id
    // fails the test, but the other settings are still applied.
    for (const auto& r : reglages)
    {
        auto* local = reference.arbre().getParameter (r.id);
        auto* heberge = hote::parametre (*instance, r.id);
        if (local == nullptr || heberge == nullptr)
        {
            ADD_FAILURE() << "paramètre " << r.id << " introuvable";
            continue;
        }
        const auto& plage = local->getNormalisableRange();
        heberge->setValue (plage.convertTo0to1 (plage.snapToLegalValue (juce::jlimit (plage.start, plage.end, r.brut))));
    }

    const auto latence = instance->getLatencySamples();
    // The expected latency is 1.5 ms rounded to whole samples, at least one: 72 at 48 kHz, 66 at
    // 44.1 kHz, 144 at 96 kHz.
    EXPECT_EQ (latence, std::max (1, static_cast<int> (std::lround (0.0015 * frequence))));
    juce::AudioBuffer<float> tampon (canaux, bloc);
    juce::MidiBuffer midi;
    // Runs `latence` samples past the input so that its end comes out. With n = 62400, a latency
    // of 72 and blocks of 512, there are 122 full blocks and a last one of 8 samples.
    for (int debut = 0; debut < n + latence; debut += bloc)
    {
        const auto m = std::min (bloc, n + latence - debut);
        // Shrinks the buffer for a short last block without reallocating. The old samples are not
        // preserved in any defined way, so the buffer is cleared before the input is copied in.
        tampon.setSize (canaux, m, false, false, true);
        tampon.clear();
        // Input samples left for this block. In the example above, the block at 61952 takes 448
        // and keeps 64 zeros; the one at 62464 lies past the input and takes none.
        const auto aLire = juce::jlimit (0, m, n - debut);
        if (aLire > 0)
            for (int c = 0; c < canaux; ++c)
                tampon.copyFrom (c, 0, entree, c, debut, aLire);
        instance->processBlock (tampon, midi);
        for (int i = 0; i < m; ++i)
        {
            // Output sample `latence` becomes sample 0. Earlier ones have a negative j and are
            // dropped.
            if (const auto j = debut + i - latence; j >= 0 && j < n)
                for (int c = 0; c < canaux; ++c)
                    sortie.setSample (c, j, tampon.getSample (c, i));
        }
    }
    instance->releaseResources();
    return sortie;
}

// `bloc` sets both the tool's --bloc and the host's block size, so that both sides cut the signal
// at the same places.
struct CasHote
{
    int canaux;
    double frequence;
    int bloc;
    std::vector<Reglage> reglages;
};

TEST_F (DossierEssai, RenderEqualsWhatAHostGetsFromTheVst3SampleForSample)
{
    const CasHote cas[] = {
        { 2, 48000.0, 512, {} },
        { 1, 44100.0, 333, { { "mode", "Wide", 1.0f }, { "seuil", "-35", -35.0f }, { "frequence", "4500", 4500.0f },
                             { "plage", "12.5", 12.5f }, { "mix", "70", 70.0f }, { "sortie", "−3", -3.0f } } },
        { 2, 96000.0, 2048, { { "ecoute", "on", 1.0f }, { "frequence", "7321", 7321.0f } } },
        { 1, 48000.0, 64, { { "seuil", "-42.3", -42.3f }, { "plage", "20", 20.0f } } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.canaux) + " canaux, " + juce::String (c.frequence) + " Hz, blocs de "
                      + juce::String (c.bloc) + ", " + argumentsReglages (c.reglages).joinIntoString (" "));
        // 1.3 s holds several voiced and hissing stretches of 150 ms, so the de-esser both acts
        // and lets go.
        const auto n = static_cast<int> (1.3 * c.frequence);
        const auto signal = outil::signalVoix (c.canaux, n, c.frequence);
        const auto entree = dossier.getChildFile ("entree.wav");
        const auto sortie = dossier.getChildFile ("sortie.wav");
        // A 32-bit float file holds the generated samples exactly, so the VST3 can be given
        // `signal` from memory and still receive what the tool reads.
        outil::ecrire (entree, signal, c.frequence, 32);

        // The cases reuse the same two names, hence --ecraser: the tool refuses to replace an
        // existing output without it.
        juce::StringArray arguments { "render", entree.getFullPathName(), "-o", sortie.getFullPathName(), "--ecraser",
                                      "--bloc", juce::String (c.bloc) };
        arguments.addArray (argumentsReglages (c.reglages));
        const auto r = outil::lancer (arguments, dossier);
        ASSERT_EQ (r.code, 0) << r.sortie;

        const auto rendu = outil::lire (sortie);
        ASSERT_EQ (rendu.echantillons.getNumChannels(), c.canaux);
        ASSERT_EQ (rendu.echantillons.getNumSamples(), n);
        // The reference has the input's length and no latency, as the rendered file must, so the
        // two are compared without a shift.
        const auto attendu = rendreParVst3 (signal, c.frequence, c.bloc, c.reglages);
        // Same code, same blocks, same settings: bit for bit.
        const auto e = ecart (rendu.echantillons, attendu);
        EXPECT_EQ (e.maximum, 0.0f) << "premier plus grand écart à l'échantillon " << e.ou;

        // The comparison means something only if the de-esser did change the sound.
        EXPECT_GT (ecart (rendu.echantillons, signal).maximum, 0.01f);
    }
}

// A rate, block size and settings for which the impulse must stay in place. Without `exact`, only
// the position and height of the peak are checked.
struct CasCalage
{
    double frequence;
    int bloc;
    int canaux;
    juce::StringArray reglages;
    bool exact; // the dry path only: the output is the input, sample for sample
};

TEST_F (DossierEssai, AnImpulseAtSampleKComesOutAtSampleKAndTheTailIsFlushed)
{
    const CasCalage cas[] = {
        { 48000.0, 512, 1, { "--mix", "0" }, true },
        { 44100.0, 1000, 2, { "--mix", "0" }, true },
        { 48000.0, 37, 1, { "--plage", "0" }, false },
        { 96000.0, 4096, 2, {}, false },
        { 22050.0, 8, 1, { "--mode", "Wide" }, false },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.frequence) + " Hz, blocs de " + juce::String (c.bloc) + ", " + c.reglages.joinIntoString (" "));
        // At 48 kHz this gives 24017 samples and impulses at 0, 12011 and 24016. The odd 17 keeps
        // the length from being a multiple of any block size in the table, so the input ends
        // inside a block.
        const auto n = static_cast<int> (0.5 * c.frequence) + 17;
        // First sample, middle, and the very last sample, which only comes out if
        // the look-ahead is flushed.
        const int positions[] = { 0, n / 2 + 3, n - 1 };
        for (const auto k : positions)
        {
            SCOPED_TRACE ("impulsion à " + juce::String (k));
            juce::AudioBuffer<float> impulsion (c.canaux, n);
            // A new AudioBuffer does not zero its samples.
            impulsion.clear();
            for (int canal = 0; canal < c.canaux; ++canal)
                impulsion.setSample (canal, k, 0.5f);
            const auto entree = dossier.getChildFile ("impulsion.wav");
            // No -o is passed: this is the name the tool chooses itself, the input's name with
            // "-sibilor" before the extension.
            const auto sortie = dossier.getChildFile ("impulsion-sibilor.wav");
            outil::ecrire (entree, impulsion, c.frequence, 32);

            juce::StringArray arguments { "render", entree.getFullPathName(), "--ecraser", "--bloc", juce::String (c.bloc) };
            arguments.addArray (c.reglages);
            const auto r = outil::lancer (arguments, dossier);
            ASSERT_EQ (r.code, 0) << r.sortie;

            const auto rendu = outil::lire (sortie);
            ASSERT_EQ (rendu.echantillons.getNumSamples(), n);
            for (int canal = 0; canal < c.canaux; ++canal)
            {
                const auto* x = rendu.echantillons.getReadPointer (canal);
                // Index of the largest absolute value, the first one if several are equal.
                const auto pic = std::max_element (x, x + n, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x;
                EXPECT_EQ (pic, k) << "canal " << canal;
                // The position alone proves too little: in a silent output max_element returns
                // index 0, which would pass for k = 0.
                EXPECT_GT (std::abs (x[k]), 0.2f) << "canal " << canal;
            }
            if (c.exact)
            {
                EXPECT_EQ (ecart (rendu.echantillons, impulsion).maximum, 0.0f);
            }
        }
    }
}

// An input's name and depth, the extra options, and the output name, format and depth they must
// lead to.
struct CasFormat
{
    const char* entree;
    int bitsEntree;
    int canaux;
    juce::StringArray options;
    const char* sortie;
    const char* format;
    int bitsSortie;
};

TEST_F (DossierEssai, FilesComeBackInTheirFormatAndBitDepthUnlessAskedOtherwise)
{
    const CasFormat cas[] = {
        { "a.wav", 16, 1, {}, "a-sibilor.wav", "WAV", 16 },
        { "a.wav", 24, 2, {}, "a-sibilor.wav", "WAV", 24 },
        { "a.wav", 32, 2, {}, "a-sibilor.wav", "WAV", 32 },
        { "a.aiff", 16, 2, {}, "a-sibilor.aiff", "AIFF", 16 },
        { "a.aif", 24, 1, {}, "a-sibilor.aif", "AIFF", 24 },
        { "a.flac", 16, 2, {}, "a-sibilor.flac", "FLAC", 16 },
        { "a.flac", 24, 1, {}, "a-sibilor.flac", "FLAC", 24 },
        { "a.wav", 16, 2, { "-o", "b.flac" }, "b.flac", "FLAC", 16 },
        { "a.flac", 24, 2, { "--fichier-sortie", "b.wav", "--bits", "16" }, "b.wav", "WAV", 16 },
        { "a.wav", 32, 1, { "-o", "b.aiff", "--bits", "24" }, "b.aiff", "AIFF", 24 },
    };
    constexpr double frequence = 48000.0;

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.entree) + " " + juce::String (c.bitsEntree) + " bits " + c.options.joinIntoString (" "));
        const auto entree = dossier.getChildFile (c.entree);
        const auto signal = outil::signalVoix (c.canaux, 30000, frequence, 3);
        outil::ecrire (entree, signal, frequence, c.bitsEntree);
        // Read back rather than compared with `signal`: the input file is already quantised to its
        // own depth, and that error is not the tool's.
        const auto original = outil::lire (entree);

        // Mix 0: the output is the dry input, so the file must come back unchanged
        // but for the quantisation of the output's depth.
        juce::StringArray arguments { "render", c.entree, "--mix", "0" };
        // File names here are relative, both the input and those after -o, and resolve against
        // `dossier`, the tool's working directory.
        arguments.addArray (c.options);
        const auto r = outil::lancer (arguments, dossier);
        ASSERT_EQ (r.code, 0) << r.sortie;

        const auto rendu = outil::lire (dossier.getChildFile (c.sortie));
        // The reader's name for a format is longer than the table's, such as "WAV file", so only
        // its beginning is compared.
        EXPECT_TRUE (rendu.format.startsWith (c.format)) << rendu.format;
        EXPECT_EQ (rendu.bits, c.bitsSortie);
        EXPECT_EQ (rendu.frequence, frequence);
        ASSERT_EQ (rendu.echantillons.getNumChannels(), c.canaux);
        ASSERT_EQ (rendu.echantillons.getNumSamples(), 30000);
        // The coarser of the two depths sets the tolerance, one quantisation step on a full scale
        // of ±1. From 24 to 16 bits it is 2^-15, about 0.00003; from float to 24 bits it is 2^-23.
        const auto bits = std::min (c.bitsEntree, c.bitsSortie);
        const auto pas = bits >= 32 ? 1e-7f : std::ldexp (1.0f, 1 - bits);
        EXPECT_LE (ecart (rendu.echantillons, original.echantillons).maximum, pas);

        // Several cases lead to the same output name and none passes --ecraser, so both files must
        // go before the next case.
        for (const auto& f : dossier.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
    }
}

// Bounds for the figures read from the summary: mean and peak reduction in dB, and the share of
// time it is active. Equal bounds demand an exact figure, as with Range at 0.
struct CasBilan
{
    juce::StringArray reglages;
    const char* texteReglages;
    double moyenneMin, moyenneMax, creteMin, creteMax;
    int activeMin, activeMax; // percent of the time
};

TEST_F (DossierEssai, TheSummaryGivesDurationSettingsReductionAndWhereTheResultIs)
{
    // Half of the signal hisses: with room to reduce, the reduction shows, neither
    // never nor always, and never beyond Range.
    const CasBilan cas[] = {
        { { "--seuil", "-30" }, "Threshold \xe2\x88\x92" "30 dB", 0.5, 8.0, 1.0, 8.0, 20, 90 },
        { { "--plage", "0" }, "Range 0 dB", 0.0, 0.0, 0.0, 0.0, 0, 0 },
        { { "--seuil", "-50", "--plage", "3" }, "Threshold \xe2\x88\x92" "50 dB, Frequency 6000 Hz, Range 3 dB",
          0.5, 3.0, 2.5, 3.0, 20, 90 },
    };
    const auto entree = dossier.getChildFile ("voix.wav");
    const auto destination = dossier.getChildFile ("voix-sibilor.wav");
    // 96000 samples at 48 kHz, mono, 24 bits: the duration line expected below spells out these
    // values and must change with them.
    outil::ecrire (entree, outil::signalVoix (1, 96000, 48000.0), 48000.0, 24);

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.reglages.joinIntoString (" "));
        juce::StringArray arguments { "render", entree.getFullPathName(), "--ecraser" };
        arguments.addArray (c.reglages);
        const auto r = outil::lancer (arguments, dossier);
        ASSERT_EQ (r.code, 0) << r.sortie;

        EXPECT_TRUE (destination.existsAsFile());
        EXPECT_TRUE (r.sortie.contains (destination.getFullPathName())) << r.sortie;
        EXPECT_TRUE (r.sortie.contains (juce::String::fromUTF8 ("Durée : 2 s (48 kHz, mono, 24 bits, WAV)"))) << r.sortie;
        EXPECT_TRUE (r.sortie.contains (juce::String::fromUTF8 (c.texteReglages))) << r.sortie;

        // Each figure is searched for after the previous label, so the order mean, peak, active
        // matters. A missing label leaves an empty text that reads as 0, which is below the
        // minimum in the first and third cases.
        const auto ligne = r.sortie.fromFirstOccurrenceOf (juce::String::fromUTF8 ("Réduction : moyenne "), false, false);
        // Takes the text up to the first space and turns the decimal comma into a point, which
        // getDoubleValue needs: "3,2 dB" gives 3.2.
        auto nombre = [] (const juce::String& texte)
        { return texte.upToFirstOccurrenceOf (" ", false, false).replaceCharacter (',', '.').getDoubleValue(); };
        const auto moyenne = nombre (ligne);
        const auto crete = nombre (ligne.fromFirstOccurrenceOf (juce::String::fromUTF8 ("crête "), false, false));
        const auto active = ligne.fromFirstOccurrenceOf ("active ", false, false).getIntValue();
        EXPECT_GE (moyenne, c.moyenneMin) << r.sortie;
        EXPECT_LE (moyenne, c.moyenneMax) << r.sortie;
        EXPECT_GE (crete, c.creteMin) << r.sortie;
        EXPECT_LE (crete, c.creteMax) << r.sortie;
        EXPECT_GE (active, c.activeMin) << r.sortie;
        EXPECT_LE (active, c.activeMax) << r.sortie;
        EXPECT_LE (moyenne, crete) << r.sortie;
    }
}

TEST_F (DossierEssai, HelpListsEveryParameterWithItsRangeAndDefault)
{
    const auto r = outil::lancer ({ "render", "--aide" }, dossier);
    EXPECT_EQ (r.code, 0);
    // The bytes e2 88 92 are the typographic minus in UTF-8. The literal is split after them
    // because a hex escape would also swallow the digits that follow. Column spacing is part of
    // each expected text.
    for (const auto* ligne : { "--seuil      Threshold  un nombre de \xe2\x88\x92" "50 à 0 dB (défaut \xe2\x88\x92" "20 dB)",
                               "--frequence  Frequency  un nombre de 2000 à 12000 Hz (défaut 6000 Hz)",
                               "--plage      Range      un nombre de 0 à 20 dB",
                               "--mode       Mode       Split ou Wide (ou 0, 1) (défaut Split)",
                               "--ecoute     Listen     on ou off (ou 1, 0) (défaut off)", "--sortie     Output     un nombre de \xe2\x88\x92" "12 à 12 dB",
                               "--mix        Mix        un nombre de 0 à 100 %", "--auto", "--ecraser", "--bits", "--bloc",
                               "--fichier-sortie" })
        EXPECT_TRUE (r.sortie.contains (juce::String::fromUTF8 (ligne))) << ligne << "\n" << r.sortie;
    // Asking for help must leave the folder empty.
    EXPECT_EQ (outil::contenu (dossier), juce::StringArray());
}

TEST_F (DossierEssai, NonFiniteSamplesInAFloatFileNeverReachTheOutput)
{
    auto signal = outil::signalVoix (2, 48000, 48000.0);
    const float fautifs[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    // The bad samples alternate between the channels and cycle through the three values, so each
    // channel receives all three kinds. They lie 97 samples apart, from 1000 to 30003, within the
    // 48000 written.
    for (int i = 0; i < 300; ++i)
        signal.setSample (i % 2, 1000 + 97 * i, fautifs[i % 3]);
    // Must be float: integer samples cannot hold NaN or infinity.
    outil::ecrire (dossier.getChildFile ("abime.wav"), signal, 48000.0, 32);

    const auto r = outil::lancer ({ "render", "abime.wav" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    const auto rendu = outil::lire (dossier.getChildFile ("abime-sibilor.wav"));
    // Checked first, because the loop below reads all 48000 samples of each channel.
    ASSERT_EQ (rendu.echantillons.getNumSamples(), 48000);
    // ASSERT stops at the first bad sample instead of reporting thousands.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            ASSERT_TRUE (std::isfinite (rendu.echantillons.getSample (c, i))) << "canal " << c << ", échantillon " << i;
    EXPECT_FALSE (r.sortie.contains ("nan")) << r.sortie;
}
} // namespace
