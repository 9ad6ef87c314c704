#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Deterministic test signals.
namespace signaux
{
// A voice-like mix: a low vowel tone with bursts of bright noise ("s") every 100 ms,
// the same on every channel up to a small channel offset.
juce::AudioBuffer<float> voix (int canaux, int echantillons, double frequence, int graine = 1);

// Copies `source` delayed by `retard` samples (zeros before).
juce::AudioBuffer<float> retarde (const juce::AudioBuffer<float>& source, int retard);

// Largest absolute sample difference over the common channels and samples.
float ecartMax (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace signaux
