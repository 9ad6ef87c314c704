#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::theme
{
// The logo: the icon of bars (the voice, with the removed tops of the sibilants
// drawn faint above it) followed by the word mark. `ancre` is the left edge and the
// vertical centre; `taille` is the height of the capitals in pixels.
void dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float taille, juce::Colour couleurMot,
                   float opacite, juce::Colour iconeDebut, juce::Colour iconeFin);
} // namespace velmora::theme
