#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::theme
{
// Silences the framework's knob drawing: the slider keeps its mouse handling, value
// and accessibility, and the knob paints itself.
struct SansDessin : public juce::LookAndFeel_V4
{
    void drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) override {}
};

// The one instance, alive from load to unload.
SansDessin& sansDessin();
} // namespace velmora::theme
