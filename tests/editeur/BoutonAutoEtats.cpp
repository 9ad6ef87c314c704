// The Auto button against a real processor's Auto: captions, repaints and clicks.
#include "OutilsFenetre.h"
#include "editor/BoutonAuto.h"
#include "theme/Palette.h"
#include "commun/TexteUtf8.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace velmora::autoreglage;
using outilsFenetre::relache;

namespace
{
// Drives the button without a window or audio, by calling its mouse and refresh methods directly
// and by storing states and positions into the processor's Auto. A click moves the Auto from one
// state to another, and a refresh reads that state again and tells whether a repaint is due.
// Captions and progress are checked as plain functions of state, position and length, and the
// drawing by painting into an image and comparing pixels with the palette. The state is shared by
// the button and the test, so a state stored by hand stands in for a real run.
struct BoutonAuto : ::testing::Test
{
    SibilorProcessor processeur;
    // This reference and the button both depend on the processor, so it must stay declared first.
    Auto& reglage = processeur.autoReglage();
    SibilorEditor::BoutonAuto bouton { processeur };
    int clics = 0;

    void SetUp() override
    {
        bouton.setBounds (0, 0, 196, 32);
        bouton.apresClic = [this] { ++clics; };
    }

    // The default point is the centre of the 196 by 32 button.
    void cliquer (float x = 98.0f, float y = 16.0f) { bouton.mouseUp (relache (bouton, x, y)); }
};
} // namespace

TEST (BoutonAutoLegende, LaLegendeSuitLEtatEtLesSecondesQuiRestent)
{
    constexpr int l = 288000; // six seconds at 48 kHz
    struct Cas
    {
        int etat, position, longueur;
        const char* attendue;
    };
    // The remaining time is rounded up: at l / 6 + 1, 239999 samples are left, just under five
    // seconds, and the caption still says 5 s; with a single sample left it says 1 s. Position 0
    // means that playback hasn't begun, and a full capture already reads as computing although the
    // state is still Capture. A length of 0 must give the full six seconds.
    const Cas cas[] = {
        { Repos, 0, l, "AUTO" },
        { Capture, 0, l, "LANCE LA LECTURE…" },
        { Capture, 1, l, "ÉCOUTE… 6 s" },
        { Capture, l / 6, l, "ÉCOUTE… 5 s" },
        { Capture, l / 6 + 1, l, "ÉCOUTE… 5 s" },
        { Capture, 5 * l / 6, l, "ÉCOUTE… 1 s" },
        { Capture, l - 1, l, "ÉCOUTE… 1 s" },
        { Capture, l, l, "CALCUL…" },
        { Capture, 10, 0, "ÉCOUTE… 6 s" },
        { Calcul, l, l, "CALCUL…" },
        { Fait, 0, l, "ANNULER L'AUTO" },
        { Echec, 0, 0, "AUTO" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (SibilorEditor::BoutonAuto::legendePour (c.etat, c.position, c.longueur), velmora::utf8 (c.attendue))
            << c.etat << " " << c.position << "/" << c.longueur;
    EXPECT_FLOAT_EQ (SibilorEditor::BoutonAuto::progressionPour (l / 2, l), 0.5f);
    // A zero length gives no progress rather than a division by zero.
    EXPECT_EQ (SibilorEditor::BoutonAuto::progressionPour (10, 0), 0.0f);
}

TEST_F (BoutonAuto, IlNeSeRepeintQueSiSaLegendeSonEtatOuSaProgressionChangeOuPendantUnTour)
{
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");
    EXPECT_FALSE (bouton.rafraichir());

    reglage.etat.store (Fait);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_FALSE (bouton.rafraichir());

    // The pulse animates for as long as a run is in progress.
    reglage.etat.store (Calcul);
    EXPECT_TRUE (bouton.rafraichir());
    // Nothing has changed since the previous call, yet a repaint is due because of the pulse.
    // After the failure below, only the first refresh asks for one.
    EXPECT_TRUE (bouton.rafraichir());
    reglage.etat.store (Echec);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_FALSE (bouton.rafraichir());
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");
}

TEST_F (BoutonAuto, UnClicAvantLaPreparationEchoueEtUnClicRelacheDehorsNeFaitRien)
{
    // The bounds are half-open, so y = 32 is already outside. The x of -0.5 in the next click must
    // be tested as a float: truncated to an integer it would become 0 and count as inside.
    cliquer (98.0f, 32.0f);
    cliquer (-0.5f, 16.0f);
    EXPECT_EQ (reglage.etat.load(), Repos);
    EXPECT_EQ (clics, 0);

    cliquer (195.6f, 31.5f); // the last pixel is still inside
    EXPECT_EQ (reglage.etat.load(), Echec);
    EXPECT_EQ (reglage.lireMessage(), velmora::utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");
    // The callback runs even when the start fails; the two clicks released outside didn't reach
    // it.
    EXPECT_EQ (clics, 1);
}

TEST_F (BoutonAuto, LesClicsDemarrentArretentEtReprennentLAuto)
{
    processeur.prepareToPlay (48000.0, 512);
    cliquer();
    EXPECT_EQ (reglage.etat.load(), Capture);
    EXPECT_EQ (bouton.legendeAffichee(), velmora::utf8 ("LANCE LA LECTURE…"));
    EXPECT_EQ (reglage.parametresProcesseur, &processeur.arbre());

    cliquer();
    EXPECT_EQ (reglage.etat.load(), Repos);
    EXPECT_EQ (reglage.lireMessage(), velmora::utf8 ("Auto arrêté."));
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");

    // A click while analysing is ignored, but still reported to the editor.
    reglage.etat.store (Calcul);
    cliquer();
    EXPECT_EQ (reglage.etat.load(), Calcul);
    EXPECT_EQ (clics, 3);
    // No analysis stands behind the stored Calcul, so the state is put back to rest before the
    // fixture is destroyed.
    reglage.etat.store (Repos);
}

namespace
{
int ecartCouleur (juce::Colour a, juce::Colour b)
{
    // The largest difference over the three channels, from 0 to 255, with alpha left out: (10, 20,
    // 30) against (12, 15, 30) gives 5.
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

// The button painted over its own face colour, as if on an opaque ground of that colour.
juce::Image peindre (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // The image has no alpha channel, so translucent strokes blend with this fill; the expected
    // colours are computed over the same ground.
    g.fillAll (velmora::theme::paletteActuelle->fondControle);
    c.paintEntireComponent (g, true);
    return image;
}

// A colour drawn with `alpha` over an opaque ground.
juce::Colour sur (juce::Colour fond, juce::Colour couleur, float alpha)
{
    // The colour is made opaque first so that `alpha` alone sets the mix: 0 gives the ground, 1
    // the colour.
    return fond.interpolatedWith (couleur.withAlpha (1.0f), alpha);
}
} // namespace

TEST_F (BoutonAuto, LaBarreDeProgressionSuitLaCaptureEtDisparaitHorsCapture)
{
    const auto& p = *velmora::theme::paletteActuelle;
    processeur.prepareToPlay (48000.0, 512);
    cliquer();
    ASSERT_EQ (reglage.etat.load(), Capture);
    // The bar's row: from y = H1 − 5.5 for 2.5 pixels, from x = 34.5 over W1 − 44 = 151 pixels.
    const auto accentSurLaLigne = [&]
    {
        const auto image = peindre (bouton);
        int n = 0;
        // The bar covers y from 26.5 to 29, so row 27 is the first one it fills completely. Pixels
        // within 30 of the accent count as part of it.
        for (int x = 0; x < 196; ++x)
            n += ecartCouleur (image.getPixelAt (x, 27), p.accent) <= 30 ? 1 : 0;
        return n;
    };
    struct Cas
    {
        float part;
        int largeur;
    };
    // The widths are shares of 151 pixels: a quarter is 37.75, a half 75.5. The tolerance of 3
    // below leaves room for the ends of the bar.
    for (const auto& c : { Cas { 0.0f, 0 }, Cas { 0.25f, 38 }, Cas { 0.5f, 75 }, Cas { 1.0f, 151 } })
    {
        reglage.positionEcriture.store (static_cast<int> (c.part * static_cast<float> (reglage.longueurCapture())));
        bouton.rafraichir();
        EXPECT_NEAR (accentSurLaLigne(), c.largeur, 3) << c.part;
    }
    // The position stays at half, so only the change of state can remove the bar.
    reglage.positionEcriture.store (reglage.longueurCapture() / 2);
    reglage.etat.store (Calcul);
    bouton.rafraichir();
    EXPECT_EQ (accentSurLaLigne(), 0) << "pas de barre hors de la capture";
    reglage.etat.store (Repos);
}

TEST_F (BoutonAuto, LeContourEtLaLampePulsentPendantUnTourEtLeContourEstAmbreApresUnEchec)
{
    const auto& p = *velmora::theme::paletteActuelle;
    const juce::Point<int> bord { 98, 0 }, lampe { 18, 16 };
    // The outline over the face: accent at 0.55 to 0.95 during a run, 0.7 at rest, amber 0.8 after a failure.
    reglage.etat.store (Calcul);
    // The extremes start reversed so that the first paint replaces them all. The smallest distance
    // to the accent is the outline at its strongest, the largest at its faintest.
    int plusPres = 255, plusLoin = 0;
    juce::Colour lampeMin = juce::Colours::white, lampeMax = juce::Colours::black;
    // The pulse runs once in about 1.05 s: 24 paints over 1.2 s see all of it.
    for (int i = 0; i < 24; ++i)
    {
        bouton.rafraichir();
        const auto image = peindre (bouton);
        const auto e = ecartCouleur (image.getPixelAt (bord.x, bord.y), p.accent);
        plusPres = std::min (plusPres, e);
        plusLoin = std::max (plusLoin, e);
        const auto l = image.getPixelAt (lampe.x, lampe.y);
        lampeMin = l.getBrightness() < lampeMin.getBrightness() ? l : lampeMin;
        lampeMax = l.getBrightness() > lampeMax.getBrightness() ? l : lampeMax;
        juce::Thread::sleep (50);
    }
    // The distance between the two ends of the pulse, 40 % of the gap between face and accent: a
    // gap of 100 gives 40, and the measured swing must exceed 20. Half is enough because the
    // paints needn't fall exactly on the extremes.
    const auto plein = ecartCouleur (sur (p.fondControle, p.accent, 0.55f), sur (p.fondControle, p.accent, 0.95f));
    EXPECT_GT (plusLoin - plusPres, plein / 2) << "le contour pulse";
    EXPECT_GT (ecartCouleur (lampeMin, lampeMax), 20) << "la lampe aussi";

    reglage.etat.store (Echec);
    bouton.rafraichir();
    auto image = peindre (bouton);
    EXPECT_LE (ecartCouleur (image.getPixelAt (bord.x, bord.y), sur (p.fondControle, p.ambre, 0.8f)), 12) << "contour ambre";
    EXPECT_LE (ecartCouleur (image.getPixelAt (lampe.x, lampe.y), p.voyantEteint), 12) << "lampe éteinte";

    reglage.etat.store (Repos);
    bouton.rafraichir();
    image = peindre (bouton);
    EXPECT_LE (ecartCouleur (image.getPixelAt (bord.x, bord.y), sur (p.fondControle, p.accent, 0.7f)), 12) << "au repos";
}

TEST_F (BoutonAuto, ApresUnEchecUnClicRelanceLEcouteUneFoisLePluginPret)
{
    // The processor hasn't been prepared yet, which is what makes this first click fail.
    cliquer();
    ASSERT_EQ (reglage.etat.load(), Echec);
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");

    processeur.prepareToPlay (48000.0, 512);
    cliquer();
    EXPECT_EQ (reglage.etat.load(), Capture) << "le bouton reste cliquable après un échec";
    EXPECT_EQ (bouton.legendeAffichee(), velmora::utf8 ("LANCE LA LECTURE…"));
    EXPECT_TRUE (reglage.lireMessage().isEmpty()) << "le message d'échec s'efface";
    EXPECT_EQ (clics, 2);
    // Stops the run just started, so the fixture isn't destroyed in the middle of a capture.
    cliquer();
    EXPECT_EQ (reglage.etat.load(), Repos);
}
