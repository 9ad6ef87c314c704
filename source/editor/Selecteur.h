#pragma once

#include "editor/SibilorEditor.h"

// The two-segment Split / Wide selector of the Mode parameter. A press on a segment
// sets the parameter as one host gesture; the selection follows the parameter.
class SibilorEditor::Selecteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Selecteur (juce::AudioProcessorValueTreeState& arbre);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Sets Mode to segment i as one host gesture (none when it is already chosen).
    void choisir (int i);

    int choixAffiche() const noexcept { return choix; }
    int survol() const noexcept { return segmentSurvole; }

    // Segment i's box, (x(i), 22, s, 32) with s = (width − 12) ÷ 2.
    juce::Rectangle<float> segment (int i) const;

private:
    int segmentSous (juce::Point<float> p) const;

    juce::ParameterAttachment attache;
    int choix = 0;
    int segmentSurvole = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selecteur)
};
