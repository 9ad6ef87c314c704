#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The title the Mode selector and the Listen switch carry above their box: centred in
// the control's top 16 px, in the title face, in the palette's text colour.
void peindreTitreControle (juce::Graphics& g, const juce::String& titre, const juce::Component& controle);
