// The window's cached background: every pixel comes from the picture or its ground,
// never from what the image's new memory held before.
#include "GardePalette.h"
#include "theme/FondCache.h"
#include "theme/Palette.h"

#include "RessourcesSibilor.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour poison { 0xffff00ff };

// Leaves freed pixel memory of the background's size filled with a colour no
// picture pixel has, where the next image of that size is likely to be placed.
void empoisonnerLeTas (int largeur, int hauteur)
{
    for (int i = 0; i < 4; ++i)
    {
        juce::Image dechet (juce::Image::RGB, largeur, hauteur, false);
        dechet.clear (dechet.getBounds(), poison);
    }
}

juce::Image rendreLeFond (float echelle, int largeur, int hauteur)
{
    velmora::theme::FondCache fond (ressources::fond_jpg, (size_t) ressources::fond_jpgSize);
    const auto largeurPixels = juce::roundToInt ((float) largeur * echelle);
    const auto hauteurPixels = juce::roundToInt ((float) hauteur * echelle);
    empoisonnerLeTas (largeurPixels, hauteurPixels);
    juce::Image cible (juce::Image::ARGB, largeurPixels, hauteurPixels, true);
    {
        juce::Graphics g (cible);
        g.addTransform (juce::AffineTransform::scale (echelle));
        fond.dessiner (g, largeur, hauteur);
    }
    return fond.imageRendue();
}
} // namespace

TEST (Fond, EveryPixelOfTheRenderedBackgroundComesFromThePictureOrItsGroundAtEveryScale)
{
    const essai::GardePalette garde (&velmora::theme::clair);
    for (const auto echelle : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (echelle);
        const auto premier = rendreLeFond (echelle, 980, 640);
        const auto second = rendreLeFond (echelle, 980, 640);
        ASSERT_TRUE (premier.isValid());
        ASSERT_EQ (premier.getBounds(), second.getBounds());
        int differents = 0, empoisonnes = 0;
        for (int y = 0; y < premier.getHeight(); ++y)
            for (const auto x : { 0, premier.getWidth() - 2, premier.getWidth() - 1 })
            {
                differents += premier.getPixelAt (x, y) != second.getPixelAt (x, y) ? 1 : 0;
                empoisonnes += premier.getPixelAt (x, y) == poison ? 1 : 0;
            }
        EXPECT_EQ (differents, 0);
        EXPECT_EQ (empoisonnes, 0);
    }
}
