#pragma once

#include "Attendre.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

// Shared by the Auto tests: blocks of sound and the spoken voice.
namespace essai
{
inline juce::String utf8 (const char* texte)
{
    return juce::String (juce::CharPointer_UTF8 (texte));
}

// A block whose every sample of every channel is `valeur` with alternating sign, so
// its peak is exactly |valeur|.
inline juce::AudioBuffer<float> bloc (int canaux, int n, float valeur)
{
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * valeur);
    return b;
}

// An audible block that tells its samples apart: channel c, sample i holds
// (c + 1) * (0.01 + 1e-7 * (premier + i)).
inline juce::AudioBuffer<float> rampe (int canaux, int n, int premier)
{
    juce::AudioBuffer<float> b (canaux, n);
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, static_cast<float> ((c + 1) * (0.01 + 1e-7 * (premier + i))));
    return b;
}

// Spoken French full of "s" (espeak-ng, 48 kHz mono; see fabriquer-voix.sh).
inline juce::AudioBuffer<float> voixSifflante (int canaux, double secondes)
{
    const auto fichier = juce::File (SIBILOR_SOURCES).getChildFile ("tests/auto/voix-sifflante.flac");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> lecteur (formats.createReaderFor (fichier));
    if (lecteur == nullptr)
    {
        ADD_FAILURE() << "cannot read " << fichier.getFullPathName();
        return {};
    }
    const auto n = static_cast<int> (std::min<juce::int64> (lecteur->lengthInSamples, juce::roundToInt (secondes * 48000.0)));
    juce::AudioBuffer<float> voix (canaux, n);
    lecteur->read (&voix, 0, n, 0, true, false);
    for (int c = 1; c < canaux; ++c)
        voix.copyFrom (c, 0, voix, 0, 0, n);
    return voix;
}
} // namespace essai
