#pragma once

#include "editor/SibilorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The single control of Auto: a click starts a six-second listening run, a click during
// the run stops it, and once Auto has applied its settings a click puts the previous
// ones back. It shows the run's progress and pulses while Auto works; Auto's own state
// lives in the processor.
class SibilorEditor::BoutonAuto : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit BoutonAuto (SibilorProcessor& p);

    // After every handled click (the editor repaints its status line).
    std::function<void()> apresClic;

    // Every tick of the editor's timer and after a click; returns whether it repainted.
    bool rafraichir();

    // The caption for an Auto state and capture progress (pure, shared with the tests).
    static juce::String legendePour (int etat, int positionEcriture, int longueurCapture);
    static float progressionPour (int positionEcriture, int longueurCapture) noexcept;

    const juce::String& legendeAffichee() const noexcept { return legende; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent& e) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // What a click does: starts, stops or undoes Auto, refreshes, then tells the editor.
    void cliquer();

private:
    SibilorProcessor& processeur;
    juce::String legende;
    int dernierEtat = 0;
    float derniereProgression = 0.0f;
    bool survole = false;

    JUCE_DECLARE_NON_COPYABLE (BoutonAuto)
};
