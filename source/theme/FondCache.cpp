#include "theme/FondCache.h"

#include "theme/Palette.h"

namespace velmora::theme
{
namespace
{
const juce::DropShadow ombreCarte { juce::Colour (0x6b000000), 20, { 0, 6 } };
} // namespace

FondCache::FondCache (const void* donneesJpeg, size_t tailleJpeg)
    : donnees (donneesJpeg), taille (tailleJpeg)
{
}

void FondCache::poserCartes (std::vector<Carte> nouvellesCartes)
{
    cartes = std::move (nouvellesCartes);
    rendu = {};
}

bool FondCache::dessiner (juce::Graphics& g, int largeur, int hauteur)
{
    // The picture belongs to the light look; the dark palette draws on a flat ground.
    if (paletteActuelle != &clair)
    {
        g.fillAll (paletteActuelle->fond);
        return false;
    }

    const auto echelle = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto largeurPixels = juce::roundToInt ((float) largeur * echelle);
    const auto hauteurPixels = juce::roundToInt ((float) hauteur * echelle);
    if (largeurPixels < 1 || hauteurPixels < 1)
        return false;

    if (! rendu.isValid() || rendu.getWidth() != largeurPixels || rendu.getHeight() != hauteurPixels
        || paletteRendue != paletteActuelle)
        rendre (largeurPixels, hauteurPixels, echelle);

    g.setOpacity (1.0f);
    g.drawImage (rendu, juce::Rectangle<float> ((float) largeur, (float) hauteur), juce::RectanglePlacement::stretchToFit);
    return true;
}

void FondCache::rendre (int largeurPixels, int hauteurPixels, float echelle)
{
    // A failed decode stays empty and is tried again at the next render.
    if (! decode.isValid())
        decode = juce::ImageCache::getFromMemory (donnees, (int) taille);

    juce::Image image (juce::Image::RGB, largeurPixels, hauteurPixels, false);
    juce::Graphics g (image);
    const auto cible = juce::Rectangle<float> ((float) largeurPixels, (float) hauteurPixels);
    // The picture's resampled edge only partly covers the last pixels: the ground
    // under it is laid first, or those pixels would show whatever the new image's
    // memory held.
    g.fillAll (couleurSansImage);
    if (decode.isValid())
    {
        const auto couverture = juce::RectanglePlacement (juce::RectanglePlacement::fillDestination)
                                    .getTransformToFit (decode.getBounds().toFloat(), cible);
        g.drawImageTransformed (decode, couverture);
    }

    g.addTransform (juce::AffineTransform::scale (echelle));
    for (const auto& carte : cartes)
    {
        juce::Path forme;
        forme.addRoundedRectangle (carte.x, carte.y, carte.largeur, carte.hauteur, carte.rayon);
        ombreCarte.drawForPath (g, forme);
    }
    if (decor)
        decor (g);

    rendu = image;
    paletteRendue = paletteActuelle;
    ++rendus;
}
} // namespace velmora::theme
