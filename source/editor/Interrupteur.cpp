/*
 * Draws an on/off switch bound to one parameter and turns mouse releases and accessibility actions
 * into changes of it. Both inputs go through basculer to the parameter attachment; its callback
 * then sets `actif`, repaints and notifies the accessibility handler. Painting, the state text and
 * the next toggle read that same flag, so they follow the parameter even when the host changes it.
 */
#include "editor/Interrupteur.h"

#include "editor/Accessibilite.h"
#include "editor/TitreControle.h"

#include "commun/TexteUtf8.h"
#include "dsp/Plages.h"
#include "theme/Palette.h"
#include "theme/Polices.h"

using velmora::theme::paletteActuelle;

namespace
{
const char* const titreInterrupteur = "LISTEN";
} // namespace

SibilorEditor::Interrupteur::Interrupteur (juce::AudioProcessorValueTreeState& arbre)
    : attache (*arbre.getParameter (plages::ecoute.id),
               [this] (float valeur)
               {
                   // The attachment passes the value in the parameter's own range: 0 gives off, 1
                   // gives on, and exactly 0.5 reads as off.
                   actif = valeur > 0.5f;
                   repaint();
                   // Null while the component has no window, as during the constructor's initial
                   // update.
                   if (auto* acces = getAccessibilityHandler())
                       acces->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
               },
               nullptr)
{
    // The attachment calls back on later changes, so without this the switch would show off until
    // the parameter first moved.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> SibilorEditor::Interrupteur::boite() const
{
    return { 0.0f, 22.0f, (float) getWidth(), 32.0f };
}

void SibilorEditor::Interrupteur::paint (juce::Graphics& g)
{
    const auto largeur = (float) getWidth();
    const auto& palette = *paletteActuelle;

    peindreTitreControle (g, titreInterrupteur, *this);

    g.setColour (survole ? palette.fondSurvol : palette.fondControle);
    g.fillRoundedRectangle (boite(), 7.0f);
    g.setColour (actif ? palette.accent.withAlpha (0.8f) : palette.bordure);
    // Inset by half a pixel so that the 1 px stroke, centred on its path, covers y = 22 to 54 and
    // stays within the box.
    g.drawRoundedRectangle (0.5f, 22.5f, juce::jmax (largeur - 1.0f, 0.0f), 31.0f, 7.0f, 1.0f);

    if (actif)
    {
        // The halo shares the lamp's centre, (20, 38), and is painted first so that the lamp lies
        // over it.
        g.setColour (palette.voyant.withAlpha (0.25f));
        g.fillEllipse (11.0f, 29.0f, 18.0f, 18.0f);
    }
    g.setColour (actif ? palette.voyant : palette.voyantEteint);
    g.fillEllipse (15.5f, 33.5f, 9.0f, 9.0f);

    g.setColour (actif ? palette.texte : palette.texteSecondaire);
    g.setFont (velmora::theme::police (12.0f, juce::Font::bold));
    g.drawText (texteEtat(),
                juce::Rectangle<float> (34.0f, 22.0f, juce::jmax (largeur - 34.0f, 0.0f), 32.0f),
                juce::Justification::centredLeft, true);

    g.setColour (actif ? palette.texteAccent : palette.texteDiscret);
    g.setFont (velmora::theme::police (10.5f));
    g.drawText (velmora::utf8 ("n'écouter que les « s »"), juce::Rectangle<float> (-10.0f, 58.0f, largeur + 20.0f, 13.0f),
                juce::Justification::centred, true);
}

void SibilorEditor::Interrupteur::mouseEnter (const juce::MouseEvent&)
{
    survole = true;
    repaint();
}

void SibilorEditor::Interrupteur::mouseExit (const juce::MouseEvent&)
{
    survole = false;
    repaint();
}

void SibilorEditor::Interrupteur::mouseUp (const juce::MouseEvent& e)
{
    // The release comes to the component that was pressed, wherever the pointer now is, so
    // dragging out of the box cancels the click.
    if (boite().contains (e.position))
        basculer();
}

void SibilorEditor::Interrupteur::basculer()
{
    attache.setValueAsCompleteGesture (actif ? 0.0f : 1.0f);
}

juce::String SibilorEditor::Interrupteur::texteEtat() const
{
    return actif ? juce::String ("En service") : velmora::utf8 ("Éteint");
}

std::unique_ptr<juce::AccessibilityHandler> SibilorEditor::Interrupteur::createAccessibilityHandler()
{
    const auto basculement = [this] { basculer(); };
    // The null stands where Selecteur passes its typed-text function: the state changes here
    // through the two actions.
    AccesControle::Description d { juce::AccessibilityRole::toggleButton, AccesControle::titreParle (titreInterrupteur),
                                   [this] { return texteEtat(); },
                                   nullptr,
                                   juce::AccessibilityActions()
                                       .addAction (juce::AccessibilityActionType::toggle, basculement)
                                       .addAction (juce::AccessibilityActionType::press, basculement),
                                   [this] { return actif; } };
    return std::make_unique<AccesControle> (*this, *this, std::move (d));
}
