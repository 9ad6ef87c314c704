#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora::theme
{
// The logo: the icon of bars (the voice, with the removed tops of the sibilants
// drawn faint above it) followed by the word mark. `ancre` is the left edge and the
// vertical centre; `taille` is the height of the capitals in pixels.
void dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float taille, juce::Colour couleurMot,
                   float opacite, juce::Colour iconeDebut, juce::Colour iconeFin);

// The icon alone, as large as fits in `zone` and centred there: the desktop's
// application icon is drawn from it.
void dessinerIcone (juce::Graphics& g, juce::Rectangle<float> zone, juce::Colour iconeDebut, juce::Colour iconeFin);
} // namespace velmora::theme
