#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::autoreglage
{
// How Auto listens, for the plug-in's button and for the tool's --auto alike: six
// seconds of sound, made of the blocks whose peak reaches −60 dBFS (quieter blocks
// are skipped), of which at least two seconds are needed for an analysis.
struct RegleCapture
{
    // Samples to collect at `frequence`; 0 when no capture can be sized for that rate.
    static int longueur (double frequence) noexcept;

    // Whether the first `n` samples of `bloc` count as sound.
    static bool audible (const juce::AudioBuffer<float>& bloc, int n) noexcept;

    // Whether `echantillons` collected at `frequence` are enough to analyse.
    static bool suffisante (int echantillons, double frequence) noexcept;
};
} // namespace velmora::autoreglage
