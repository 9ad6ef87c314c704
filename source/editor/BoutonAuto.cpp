#include "editor/BoutonAuto.h"

#include "theme/Palette.h"
#include "theme/Polices.h"

SibilorEditor::BoutonAuto::BoutonAuto (SibilorProcessor& p) : processeur (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

bool SibilorEditor::BoutonAuto::rafraichir()
{
    return false;
}

void SibilorEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const auto& palette = *velmora::theme::paletteActuelle;
    const auto face = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (palette.fondControle);
    g.fillRoundedRectangle (face, 7.0f);
    g.setColour (palette.accent.withAlpha (0.7f));
    g.drawRoundedRectangle (face, 7.0f, 1.0f);
    g.setColour (palette.texte);
    g.setFont (velmora::theme::policeTitre (11.5f));
    g.drawText ("AUTO", getLocalBounds().withTrimmedLeft (34), juce::Justification::centred, true);
}
