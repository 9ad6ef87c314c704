/*
 * Draws a title in a strip 16 px high, or the control's height if that is smaller, ending in an
 * ellipsis when too wide.
 */
#include "editor/TitreControle.h"

#include "theme/Palette.h"
#include "theme/Polices.h"

void peindreTitreControle (juce::Graphics& g, const juce::String& titre, const juce::Component& controle)
{
    const auto largeur = (float) controle.getWidth();
    g.setColour (velmora::theme::paletteActuelle->texte);
    g.setFont (velmora::theme::policeTitre (11.5f));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, largeur, juce::jmin ((float) controle.getHeight(), 16.0f)),
                juce::Justification::centred, true);
}
