#pragma once

#include "editor/SibilorEditor.h"

#include <functional>

// Stand-in for the Auto button until its own branch lands: the editor calls only the
// constructor, rafraichir and apresClic.
class SibilorEditor::BoutonAuto : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (SibilorProcessor& p);

    bool rafraichir();
    void paint (juce::Graphics& g) override;

    std::function<void()> apresClic;

private:
    SibilorProcessor& processeur;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoutonAuto)
};
