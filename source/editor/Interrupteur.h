#pragma once

#include "editor/SibilorEditor.h"

// The Listen on/off switch with its lamp. A release inside the box toggles the
// parameter as one host gesture; the lamp follows the parameter.
class SibilorEditor::Interrupteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Interrupteur (juce::AudioProcessorValueTreeState& arbre);

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Turns Listen off when on, on when off, as one host gesture.
    void basculer();
    // "En service" or "Éteint", as the box reads.
    juce::String texteEtat() const;

    bool allume() const noexcept { return actif; }

    // The clickable box, (0, 22, width, 32).
    juce::Rectangle<float> boite() const;

private:
    juce::ParameterAttachment attache;
    bool actif = false;
    bool survole = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interrupteur)
};
