#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What a screen reader learns of a control the window draws by hand: its title, its
// role, its help text (the control's tooltip), its value as the window writes it, its
// actions and, for a switch, whether it is on. The framework's own sliders need none of
// this; the selector, the switch and the Auto button would otherwise be silent.
class AccesControle : public juce::AccessibilityHandler
{
public:
    struct Description
    {
        juce::AccessibilityRole role;
        juce::String titre;
        std::function<juce::String()> valeur;
        // Sets the value from its text; absent for a value the user cannot type.
        std::function<void (const juce::String&)> changer;
        juce::AccessibilityActions actions;
        // For a switch: whether it is on. Absent for the other controls.
        std::function<bool()> allume;
    };

    AccesControle (juce::Component& controle, juce::SettableTooltipClient& aide, Description description);

    juce::String getTitle() const override { return titre; }
    juce::String getHelp() const override;
    juce::AccessibleState getCurrentState() const override;

    // The title a screen reader says for a title drawn in capitals: "THRESHOLD" reads
    // "Threshold" (spoken, capitals may be spelled out letter by letter).
    static juce::String titreParle (const juce::String& titreAffiche);

private:
    juce::SettableTooltipClient& aide;
    juce::String titre;
    std::function<bool()> allume;
};
