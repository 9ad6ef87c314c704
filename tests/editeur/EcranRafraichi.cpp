// The display on a real processor: what makes it repaint, how the spectrum follows a
// sibilant voice and falls without audio, and what the paint shows.
#include "editor/AxesEcran.h"
#include "editor/Ecran.h"
#include "theme/Palette.h"
#include "theme/Polices.h"
#include "commun/TexteUtf8.h"

#include "GardePalette.h"
#include "OutilsFenetre.h"
#include "Reglage.h"
#include "Signaux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

struct EcranVivant : ::testing::Test
{
    SibilorProcessor processeur;
    SibilorEditor::Ecran ecran { processeur };
    juce::AudioBuffer<float> voix = signaux::voix (2, 48000 * 3, fs);
    int lu = 0;

    void SetUp() override
    {
        processeur.setRateAndBufferSizeDetails (fs, 480);
        processeur.prepareToPlay (fs, 480);
        ecran.setBounds (0, 0, 948, 236);
    }

    // One editor tick's worth of voice (about 33 ms), then the tick.
    void jouerUnTour()
    {
        outilsFenetre::jouerUnTour (processeur, voix, lu);
        ecran.rafraichir();
    }

    // Whether the tick repainted.
    bool tour()
    {
        const auto avant = ecran.repeints();
        ecran.rafraichir();
        return ecran.repeints() > avant;
    }

    float plusHautAuDessusDe (double f) const
    {
        const auto& s = ecran.spectre();
        const auto debut = static_cast<size_t> (axesEcran::xFrequence (f, ecran.zoneDuSpectre()) - ecran.zoneDuSpectre().getX());
        return *std::max_element (s.begin() + static_cast<std::ptrdiff_t> (debut), s.end());
    }
};
} // namespace

TEST_F (EcranVivant, IlNeSeRepeintQueQuandCeQuIlMontreChange)
{
    EXPECT_TRUE (tour()) << "first tick";
    EXPECT_FALSE (tour()) << "nothing changed";
    essai::regler (processeur, "sortie", 6.0f);
    EXPECT_FALSE (tour()) << "Output is not shown";

    struct Cas
    {
        const char* id;
        float valeur;
    };
    for (const auto& c : { Cas { "seuil", -30.0f }, Cas { "frequence", 8000.0f }, Cas { "plage", 12.0f },
                           Cas { "mode", 1.0f }, Cas { "ecoute", 1.0f }, Cas { "mix", 50.0f } })
    {
        essai::regler (processeur, c.id, c.valeur);
        EXPECT_TRUE (tour()) << c.id;
        EXPECT_FALSE (tour()) << c.id << " unchanged";
    }

    juce::AudioBuffer<float> bloc (2, 480);
    bloc.clear();
    juce::MidiBuffer midi;
    processeur.processBlock (bloc, midi);
    EXPECT_TRUE (tour()) << "a new slot";
}

TEST_F (EcranVivant, UneVoixSifflanteMonteDansLaZoneDesSPuisRetombeQuandLAudioCesse)
{
    EXPECT_EQ (plusHautAuDessusDe (6000.0), -100.0f);
    for (int t = 0; t < 30; ++t)
        jouerUnTour();
    EXPECT_GT (plusHautAuDessusDe (6000.0), -60.0f);
    EXPECT_GT (ecran.reduction(), 0.0f);

    // The host stops: three still ticks, then 1.2 dB per tick down to the floor.
    const auto haut = ecran.spectre();
    for (int t = 0; t < 3; ++t)
        ecran.rafraichir();
    EXPECT_EQ (ecran.spectre(), haut);
    ecran.rafraichir();
    for (size_t j = 0; j < haut.size(); ++j)
        ASSERT_NEAR (ecran.spectre()[j], std::max (haut[j] - 1.2f, -100.0f), 1e-4) << j;
    for (int t = 0; t < 100; ++t)
        ecran.rafraichir();
    EXPECT_EQ (plusHautAuDessusDe (50.0), -100.0f);
    EXPECT_EQ (ecran.reduction(), 0.0f);
    EXPECT_FALSE (tour()) << "everything has fallen: nothing left to repaint";
}

TEST_F (EcranVivant, LInvitationSEffaceQuandUneVoixPasseEtLesSAuDessusDuSeuilSontTurquoise)
{
    const auto& p = *velmora::theme::paletteActuelle;
    const auto z = ecran.zoneDuSpectre();
    // Inside the invitation box, between its left end and its text.
    const auto largeurTexte = velmora::theme::police (13.0f).getStringWidthFloat (
        velmora::utf8 ("Joue une voix : ses « s » apparaissent ici, en turquoise."));
    const auto dansInvitation = [&] (const juce::Image& i)
    {
        return i.getPixelAt (juce::roundToInt (z.getCentreX() - largeurTexte / 2.0f - 9.0f), juce::roundToInt (z.getCentreY()))
               == p.fondEcranHaut;
    };
    const auto turquoise = [&] (const juce::Image& i)
    {
        const auto n = ecran.zoneDesNiveaux();
        const auto yT = axesEcran::yHistorique (-20.0, n);
        int compte = 0;
        for (auto y = static_cast<int> (n.getY()); y < static_cast<int> (yT) - 1; ++y)
            for (auto x = static_cast<int> (n.getX()); x < static_cast<int> (n.getRight()); ++x)
                compte += i.getPixelAt (x, y) == p.accent ? 1 : 0;
        return compte;
    };

    ecran.rafraichir();
    auto image = ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (dansInvitation (image));
    EXPECT_EQ (turquoise (image), 0);

    for (int t = 0; t < 40; ++t)
        jouerUnTour();
    image = ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f);
    EXPECT_FALSE (dansInvitation (image));
    EXPECT_GT (turquoise (image), 20);
}

TEST_F (EcranVivant, LeCreuxSuitLeModeEtLeMixEtLEcouteLeRemplaceParLAssombrissement)
{
    const essai::GardePalette garde (&velmora::theme::clair);
    const auto z = ecran.zoneDuSpectre();
    const auto xF = axesEcran::xFrequence (6000.0, z);
    // Turquoise pixels of the spectrum panel well below and above the Frequency, under
    // the Listen banner (and so the Frequency tag above it): the hollow's fill and
    // outline. Split's shelf still takes a little just below the Frequency.
    const auto sousBandeau = static_cast<int> (ecran.boiteBandeau().getBottom()) + 4;
    const auto creux = [&] (const juce::Image& i, bool dessous)
    {
        const auto debut = dessous ? z.getX() : xF + 8.0f;
        const auto fin = dessous ? xF - 60.0f : z.getRight();
        int n = 0;
        for (auto y = sousBandeau; y < static_cast<int> (z.getBottom()); ++y)
            for (auto x = static_cast<int> (debut); x < static_cast<int> (fin); ++x)
            {
                const auto c = i.getPixelAt (x, y);
                n += c.getGreen() - c.getRed() > 40 ? 1 : 0;
            }
        return n;
    };
    struct Cas
    {
        const char* nom;
        float mode, mix, ecoute;
        bool dessous, dessus;
    };
    for (const auto& c : { Cas { "Split", 0.0f, 100.0f, 0.0f, false, true }, Cas { "Wide", 1.0f, 100.0f, 0.0f, true, true },
                           Cas { "Mix 0", 1.0f, 0.0f, 0.0f, false, false }, Cas { "Listen", 1.0f, 100.0f, 1.0f, false, false } })
    {
        essai::regler (processeur, "mode", c.mode);
        essai::regler (processeur, "mix", c.mix);
        essai::regler (processeur, "ecoute", c.ecoute);
        // A sibilant in full reduction, shown as it happens.
        for (int t = 0; t < 200 && ! (t > 30 && ecran.reduction() > 3.0f); ++t)
            jouerUnTour();
        ASSERT_GT (ecran.reduction(), 3.0f) << c.nom;
        const auto image = ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (creux (image, true) > 10, c.dessous) << c.nom << " : " << creux (image, true);
        EXPECT_EQ (creux (image, false) > 10, c.dessus) << c.nom << " : " << creux (image, false);
    }

    // Listen veils what lies below the Frequency with the display's bottom colour.
    const auto sous = juce::Point<int> (static_cast<int> (z.getX()) + 20, static_cast<int> (z.getY()) + 100); // in the voice area
    const auto avecEcoute = ecran.createComponentSnapshot (ecran.getLocalBounds()).getPixelAt (sous.x, sous.y);
    essai::regler (processeur, "ecoute", 0.0f);
    ecran.rafraichir();
    const auto sansEcoute = ecran.createComponentSnapshot (ecran.getLocalBounds()).getPixelAt (sous.x, sous.y);
    const auto voile = velmora::theme::clair.fondEcranBas;
    EXPECT_LT (outilsFenetre::ecart (avecEcoute, voile) + 5, outilsFenetre::ecart (sansEcoute, voile))
        << avecEcoute.toDisplayString (false) << " / " << sansEcoute.toDisplayString (false);
}

TEST_F (EcranVivant, LesEtiquettesDeFrequenceEtDeSeuilChangentDeCotePresDesBords)
{
    const essai::GardePalette garde (&velmora::theme::clair);
    const auto& p = velmora::theme::clair;
    const auto z = ecran.zoneDuSpectre();
    const auto n = ecran.zoneDesNiveaux();
    // Pixels of a tag's text colour in a band of the display.
    const auto encre = [&] (juce::Colour couleur, float x0, float x1, float y0, float y1)
    {
        const auto image = ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f);
        return outilsFenetre::compter (image, juce::Rectangle<float>::leftTopRightBottom (x0, y0, x1, y1).toNearestInt(), couleur, 30);
    };
    struct Cas
    {
        float frequence;
        bool aGauche;
    };
    for (const auto& c : { Cas { 6000.0f, false }, Cas { 12000.0f, true } })
    {
        essai::regler (processeur, "frequence", c.frequence);
        const auto xF = axesEcran::xFrequence (c.frequence, z);
        const auto gauche = encre (p.accent, xF - 60.0f, xF - 4.0f, z.getY() + 4.0f, z.getY() + 19.0f);
        const auto droite = encre (p.accent, xF + 4.0f, std::min (xF + 60.0f, z.getRight()), z.getY() + 4.0f, z.getY() + 19.0f);
        EXPECT_EQ (gauche > 10, c.aGauche) << c.frequence << " : " << gauche;
        EXPECT_EQ (droite > 10, ! c.aGauche) << c.frequence << " : " << droite;
    }

    struct Seuil
    {
        float seuil;
        bool dessous;
    };
    for (const auto& c : { Seuil { -20.0f, false }, Seuil { 0.0f, true } })
    {
        essai::regler (processeur, "seuil", c.seuil);
        const auto yT = axesEcran::yHistorique (c.seuil, n);
        const auto dessus = encre (p.ligneSeuil, 860.0f, n.getRight(), yT - 16.0f, yT - 4.0f);
        const auto dessous = encre (p.ligneSeuil, 860.0f, n.getRight(), yT + 4.0f, yT + 16.0f);
        EXPECT_EQ (dessous > 10, c.dessous) << c.seuil << " : " << dessous;
        EXPECT_EQ (dessus > 10, ! c.dessous) << c.seuil << " : " << dessus;
    }
}

TEST_F (EcranVivant, AvecLEcouteLeBandeauNeCacheJamaisLEtiquetteDeFrequence)
{
    const essai::GardePalette garde (&velmora::theme::clair);
    const auto& p = velmora::theme::clair;
    const auto z = ecran.zoneDuSpectre();
    essai::regler (processeur, "ecoute", 1.0f);
    for (const auto frequence : { 2000.0f, 2500.0f, 3000.0f, 3300.0f, 4000.0f, 5000.0f, 6000.0f, 6100.0f, 7000.0f, 8500.0f,
                                  10000.0f, 12000.0f })
    {
        essai::regler (processeur, "frequence", frequence);
        ecran.rafraichir();
        const auto etiquette = ecran.boiteEtiquetteFrequence (frequence);
        const auto bandeau = ecran.boiteBandeau();
        EXPECT_FALSE (etiquette.intersects (bandeau)) << frequence << " : " << etiquette.toString() << " / " << bandeau.toString();
        EXPECT_TRUE (z.contains (bandeau)) << frequence;

        // Both texts are drawn where those boxes say, readable.
        const auto image = ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f);
        const auto encreEtiquette = outilsFenetre::compter (image, etiquette.reduced (2.0f).toNearestInt(), p.accent, 40);
        const auto encreBandeau = outilsFenetre::compter (image, bandeau.reduced (8.0f, 4.0f).toNearestInt(), p.texte, 60);
        EXPECT_GT (encreEtiquette, 15) << frequence;
        EXPECT_GT (encreBandeau, 150) << frequence;
    }
}

namespace
{
// Whether the invitation box is drawn: a point inside it, between its left end and its text.
bool invitationVisible (SibilorEditor::Ecran& ecran)
{
    const auto& p = *velmora::theme::paletteActuelle;
    const auto z = ecran.zoneDuSpectre();
    const auto largeurTexte = velmora::theme::police (13.0f).getStringWidthFloat (
        velmora::utf8 ("Joue une voix : ses « s » apparaissent ici, en turquoise."));
    const auto image = ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (juce::roundToInt (z.getCentreX() - largeurTexte / 2.0f - 9.0f), juce::roundToInt (z.getCentreY()))
           == p.fondEcranHaut;
}
} // namespace

TEST_F (EcranVivant, LInvitationRevientQuandLes288CasesVisiblesSontSilencieuses)
{
    const essai::GardePalette garde (&velmora::theme::clair);
    for (int t = 0; t < 40; ++t)
        jouerUnTour();
    ASSERT_FALSE (invitationVisible (ecran));

    // The host keeps running, silent: one slot of 10 ms per block, a tick every three.
    juce::AudioBuffer<float> silence (2, 480);
    juce::MidiBuffer midi;
    const auto jouerSilence = [&] (int cases)
    {
        for (int i = 0; i < cases; ++i)
        {
            silence.clear(); // the block comes back processed: the look-ahead's tail
            processeur.processBlock (silence, midi);
            if (i % 3 == 2)
                ecran.rafraichir();
        }
        ecran.rafraichir();
    };
    // The panel shows 288 slots; the first silent one still holds the look-ahead's tail.
    jouerSilence (286);
    EXPECT_EQ (ecran.reduction(), 0.0f) << "la lecture est tombée bien avant";
    EXPECT_FALSE (invitationVisible (ecran)) << "les dernières crêtes de la voix sont encore visibles";
    jouerSilence (4);
    EXPECT_TRUE (invitationVisible (ecran)) << "plus rien d'entendu dans le panneau";
}

TEST_F (EcranVivant, LaLectureTientLaDerniereReductionTroisToursPuisTombeDe1dBParTour)
{
    const essai::GardePalette garde (&velmora::theme::clair);
    const auto& p = velmora::theme::clair;
    // The readout's band, right of "réduction": the value in the accent colour while active.
    const juce::Rectangle<int> lecture { 948 - 16 - 70, 10, 70, 16 };
    const auto encre = [&]
    {
        return outilsFenetre::compter (ecran.createComponentSnapshot (ecran.getLocalBounds(), true, 1.0f), lecture, p.accent, 40);
    };

    for (int t = 0; t < 300 && ! (t > 30 && ecran.reduction() > 4.0f && processeur.flux().reductionRecente() > 4.0f); ++t)
        jouerUnTour();
    ASSERT_GT (ecran.reduction(), 4.0f);
    EXPECT_GT (encre(), 10) << "une réduction en cours s'écrit en turquoise";

    // The host stops: the last slots' reduction holds the readout for three ticks.
    const auto derniere = processeur.flux().reductionRecente();
    const auto depart = ecran.reduction();
    for (int t = 1; t <= 3; ++t)
    {
        ecran.rafraichir();
        EXPECT_GE (ecran.reduction(), derniere - 1e-4f) << "tour " << t;
        EXPECT_LE (ecran.reduction(), depart) << "tour " << t;
    }
    // Then it falls by 1 dB a tick, down to 0.
    auto avant = ecran.reduction();
    int tours = 0;
    while (avant > 0.0f && tours < 100)
    {
        ecran.rafraichir();
        const auto attendue = avant - 1.0f < 0.05f ? 0.0f : avant - 1.0f;
        ASSERT_NEAR (ecran.reduction(), attendue, 1e-4f) << "tour " << tours;
        avant = ecran.reduction();
        ++tours;
    }
    EXPECT_EQ (ecran.reduction(), 0.0f);
    EXPECT_LE (tours, static_cast<int> (depart) + 1);
    EXPECT_EQ (encre(), 0) << "0,0 dB s'écrit en gris";
}

// The history panel is kept as a picture that scrolls by whole pixels as slots come,
// with only the new slots' columns drawn. Painted after every step of a few slots, it
// must show the same pixels as a display that draws all those slots at once: on screens
// where a slot is a whole number of pixels wide (where it scrolls) and on the others
// (where it is drawn directly every time). Within one level: the framework smooths the
// fractional ends of a bar that is alone in its list a level differently than those of
// a bar among others, and a few new columns often hold a single bar.
TEST_F (EcranVivant, LHistoriqueQuiDefileMontreLesMemesPixelsQueDessineDUnCoup)
{
    velmora::theme::paletteActuelle = &velmora::theme::clair;
    struct Cas
    {
        float echelle;
        std::vector<int> pas; // slots played before each paint
        const char* nom;
    };
    const Cas cas[] { { 1.0f, { 1, 1, 2, 3, 5, 8, 13, 21, 1, 4 }, "un à la fois puis de plus en plus" },
                      { 2.0f, { 3, 1, 4, 1, 5, 9, 2, 6, 5, 3 }, "écran double" },
                      { 3.0f, { 2, 7, 1, 8, 2, 8 }, "écran triple" },
                      { 1.5f, { 2, 3, 2, 1, 4 }, "écran 1,5 : dessiné directement" },
                      { 1.0f, { 287, 1, 286, 3 }, "presque tout le panneau d'un coup" },
                      { 1.0f, { 300, 288, 1 }, "plus que le panneau" } };

    const auto peindre = [] (SibilorEditor::Ecran& e, float echelle)
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt (948.0f * echelle), juce::roundToInt (236.0f * echelle), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (echelle));
        e.paintEntireComponent (g, false);
        return image;
    };
    juce::MidiBuffer midi;
    for (const auto& c : cas)
    {
        SibilorEditor::Ecran defilant { processeur };
        defilant.setBounds (0, 0, 948, 236);
        for (const auto cases : c.pas)
        {
            for (int i = 0; i < cases; ++i, lu = (lu + 480) % (voix.getNumSamples() - 480))
            {
                juce::AudioBuffer<float> bloc (2, 480); // one slot of 10 ms
                for (int canal = 0; canal < 2; ++canal)
                    bloc.copyFrom (canal, 0, voix, canal, lu, 480);
                processeur.processBlock (bloc, midi);
            }
            defilant.rafraichir();
            peindre (defilant, c.echelle);
        }
        const auto vu = peindre (defilant, c.echelle);

        SibilorEditor::Ecran neuf { processeur };
        neuf.setBounds (0, 0, 948, 236);
        const auto attendu = peindre (neuf, c.echelle);

        const auto panneau = (neuf.zoneDesNiveaux().getUnion (neuf.zoneDeLaReduction()).expanded (1.0f) * c.echelle)
                                 .getSmallestIntegerContainer();
        int differents = 0;
        juce::Point<int> premier;
        for (int y = panneau.getY(); y < panneau.getBottom(); ++y)
            for (int x = panneau.getX(); x < panneau.getRight(); ++x)
                if (outilsFenetre::ecart (vu.getPixelAt (x, y), attendu.getPixelAt (x, y)) > 1)
                    premier = differents++ == 0 ? juce::Point<int> (x, y) : premier;
        EXPECT_EQ (differents, 0) << c.nom << ", d'abord en " << premier.toString();
        EXPECT_GT (outilsFenetre::compter (vu, panneau, velmora::theme::clair.accent, 8), 0) << c.nom << " : des barres turquoise";
    }
}
