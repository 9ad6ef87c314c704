#pragma once

#include "editor/SibilorEditor.h"

// Stand-in for the display until its own branch lands: the editor calls only the
// constructor and rafraichir.
class SibilorEditor::Ecran : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Ecran (SibilorProcessor& p);

    void rafraichir();
    void paint (juce::Graphics& g) override;

private:
    SibilorProcessor& processeur;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ecran)
};
