/*
 * Turns a set of callbacks into the answers a screen reader gets for a hand-drawn control.
 * ValeurTexte wraps the reader and writer of the value; AccesControle hands it to the framework's
 * handler and answers for title, help and state itself. Value, help and checked state are fetched
 * again on each query, so they follow the control, while the title is fixed at construction.
 */
#include "editor/Accessibilite.h"

namespace
{
class ValeurTexte : public juce::AccessibilityTextValueInterface
{
public:
    ValeurTexte (std::function<juce::String()> lire, std::function<void (const juce::String&)> ecrire)
        : lecture (std::move (lire)), ecriture (std::move (ecrire))
    {
    }

    bool isReadOnly() const override { return ! ecriture; }
    juce::String getCurrentValueAsString() const override { return lecture ? lecture() : juce::String(); }

    void setValueAsString (const juce::String& texte) override
    {
        if (ecriture)
            ecriture (texte);
    }

private:
    std::function<juce::String()> lecture;
    std::function<void (const juce::String&)> ecriture;
};
} // namespace

AccesControle::AccesControle (juce::Component& controle, juce::SettableTooltipClient& texteAide, Description d)
    : juce::AccessibilityHandler (controle, d.role, std::move (d.actions),
                                  Interfaces { std::make_unique<ValeurTexte> (std::move (d.valeur), std::move (d.changer)) }),
      aide (texteAide),
      titre (std::move (d.titre)),
      allume (std::move (d.allume))
{
}

juce::String AccesControle::getHelp() const
{
    return aide.getTooltip();
}

juce::AccessibleState AccesControle::getCurrentState() const
{
    auto etat = AccessibilityHandler::getCurrentState();
    // An empty allume means the control is no switch, so it is not announced as checkable, rather
    // than as off.
    if (! allume)
        return etat;
    etat = etat.withCheckable();
    return allume() ? etat.withChecked() : etat;
}

juce::String AccesControle::titreParle (const juce::String& titreAffiche)
{
    return titreAffiche.substring (0, 1).toUpperCase() + titreAffiche.substring (1).toLowerCase();
}
