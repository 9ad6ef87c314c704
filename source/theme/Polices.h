#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::theme
{
// The small spaced capitals of labels and titles.
juce::Font policeTitre (float hauteur);

// The default sans-serif at that height and style.
juce::Font police (float hauteur, int style = juce::Font::plain);

// The monospaced figures of the display.
juce::Font policeMono (float hauteur, int style = juce::Font::plain);
} // namespace velmora::theme
