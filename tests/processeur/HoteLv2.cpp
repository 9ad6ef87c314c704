// The built LV2 bundle, through JUCE's own LV2 hosting (Debian's lilv command-line
// hosts cannot drive it: its parameters travel as patch messages).
#include "HotePlugin.h"
#include "Signaux.h"

#include <gtest/gtest.h>

TEST (HoteLv2, LeBundleSeChargeAvecSesParametresEtRetardeLEntree)
{
    auto instance = hote::chargerLv2 (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getPluginDescription().name, "Sibilor");

    juce::StringArray noms;
    for (auto* p : instance->getParameters())
        noms.add (p->getName (40));
    for (const auto* nom : { "Threshold", "Frequency", "Range", "Mode", "Listen", "Output", "Mix" })
        EXPECT_TRUE (noms.contains (nom)) << nom << " in " << noms.joinIntoString (", ");

    // Fatal, since the blocks below rely on two channels and 512 samples.
    ASSERT_TRUE (hote::preparer (*instance, 2, 48000.0, 512));
    auto* plage = hote::parametre (*instance, "plage");
    ASSERT_NE (plage, nullptr);
    // The lowest position of the range setting leaves nothing to reduce, so the plug-in should act
    // as a pure delay.
    plage->setValueNotifyingHost (0.0f);
    const auto entree = signaux::voix (2, 4096, 48000.0);
    // Processing works in place, so a copy is used and entree stays intact as the reference.
    auto tampon = entree;
    juce::MidiBuffer midi;
    for (int debut = 0; debut < 4096; debut += 512)
    {
        // Refers to tampon's own memory from debut on, without copying; eight such blocks cover
        // the 4096 samples.
        juce::AudioBuffer<float> bloc (tampon.getArrayOfWritePointers(), 2, debut, 512);
        instance->processBlock (bloc, midi);
    }
    // 72 samples are 1.5 ms at 48 kHz. The tolerance of zero demands equality sample for sample.
    EXPECT_EQ (signaux::ecartMax (tampon, signaux::retarde (entree, 72)), 0.0f);
}
