#include "editor/Ecran.h"

#include "theme/Palette.h"

SibilorEditor::Ecran::Ecran (SibilorProcessor& p) : processeur (p)
{
}

void SibilorEditor::Ecran::rafraichir()
{
}

void SibilorEditor::Ecran::paint (juce::Graphics& g)
{
    const auto& palette = *velmora::theme::paletteActuelle;
    const auto h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (palette.fondEcranHaut, 0.0f, 0.0f, palette.fondEcranBas, 0.0f, h, false));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);
    g.setColour (palette.bordureEcran);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 10.0f, 1.0f);
}
