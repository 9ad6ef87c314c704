// sibilor_icone: draws the application's icon, the logo's bars on a dark tile, into
// PNG files of the desktop's usual sizes.
//
//   sibilor_icone DOSSIER TAILLE...
//
// writes DOSSIER/TAILLExTAILLE/apps/sibilor.png for each size, the layout of an icon
// theme (share/icons/hicolor), so the build installs the folder as it is.
#include "theme/Logo.h"
#include "theme/Palette.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
juce::Image icone (int taille)
{
    juce::Image image (juce::Image::ARGB, taille, taille, true);
    juce::Graphics g (image);
    const auto& p = velmora::theme::sombre;
    const auto cote = static_cast<float> (taille);
    // The tile keeps a margin, as desktop icons do, so that it sits among the others.
    const auto tuile = juce::Rectangle<float> (cote, cote).reduced (cote / 16.0f);
    g.setGradientFill (juce::ColourGradient (p.panneauHaut, tuile.getTopLeft(), p.panneauBas, tuile.getBottomLeft(), false));
    g.fillRoundedRectangle (tuile, tuile.getWidth() * 0.2f);
    g.setColour (p.bordure);
    g.drawRoundedRectangle (tuile.reduced (0.5f), tuile.getWidth() * 0.2f, juce::jmax (1.0f, cote / 128.0f));
    velmora::theme::dessinerIcone (g, tuile.reduced (tuile.getWidth() * 0.17f), p.logoDebut, p.logoFin);
    return image;
}

bool ecrire (const juce::Image& image, const juce::File& fichier)
{
    if (! fichier.getParentDirectory().createDirectory().wasOk())
        return false;
    fichier.deleteFile();
    juce::FileOutputStream flux (fichier);
    juce::PNGImageFormat png;
    return flux.openedOk() && png.writeImageToStream (image, flux);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::cerr << "usage : sibilor_icone DOSSIER TAILLE...\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto dossier = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    for (int i = 2; i < argc; ++i)
    {
        const auto taille = juce::String (argv[i]).getIntValue();
        if (taille < 16 || taille > 1024)
        {
            std::cerr << "taille d'icône hors de 16 à 1024 : " << argv[i] << "\n";
            return 2;
        }
        const auto nom = juce::String (taille) + "x" + juce::String (taille);
        const auto fichier = dossier.getChildFile (nom + "/apps/sibilor.png");
        if (! ecrire (icone (taille), fichier))
        {
            std::cerr << "écriture impossible : " << fichier.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
