#pragma once

// Placeholder until the Auto engine lands: the interface the processor wires.
#include "autoreglage/Resultat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmora::autoreglage
{
class Auto : public juce::Timer
{
public:
    std::function<Resultat (const juce::AudioBuffer<float>&, double)> analyse;

    void preparerCapture (double, int) {}
    void capturer (const juce::AudioBuffer<float>&) noexcept {}
    void timerCallback() override {}
};
} // namespace velmora::autoreglage
