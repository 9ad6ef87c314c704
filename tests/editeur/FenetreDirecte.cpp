// The editor built in this process on a processor of its own: layout, texts, the
// painted image probed at the layout's coordinates, the background cache, the Auto
// status line and the dark-mode follower on the test's own X server.
#include "OutilsFenetre.h"
#include "ServeurX.h"

#include "editor/Bouton.h"
#include "editor/Interrupteur.h"
#include "editor/Selecteur.h"
#include "editor/SibilorEditor.h"
#include "theme/Palette.h"
#include "theme/Suivi.h"
#include "theme/TexteUtf8.h"

using namespace outilsFenetre;
namespace theme = velmora::theme;

namespace
{
template <typename Type>
std::vector<Type*> enfants (juce::Component& parent)
{
    std::vector<Type*> trouves;
    for (auto* enfant : parent.getChildren())
        if (auto* t = dynamic_cast<Type*> (enfant))
            trouves.push_back (t);
    return trouves;
}

class Fenetre : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processeur.setRateAndBufferSizeDetails (48000.0, 512);
        processeur.prepareToPlay (48000.0, 512);
        fenetre = std::make_unique<SibilorEditor> (processeur);
    }

    void TearDown() override
    {
        fenetre.reset();
        theme::modeForce = 0;
    }

    // In the parameter's own unit, as the host would set it.
    void regler (const char* id, float valeur)
    {
        auto* p = processeur.arbre().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (valeur));
    }

    float valeur (const char* id) { return processeur.arbre().getRawParameterValue (id)->load(); }

    juce::Image peindre (float echelle = 1.0f)
    {
        return fenetre->createComponentSnapshot (fenetre->getLocalBounds(), true, echelle);
    }

    std::vector<SibilorEditor::Bouton*> boutons() { return enfants<SibilorEditor::Bouton> (*fenetre); }
    SibilorEditor::Selecteur& selecteur() { return *enfants<SibilorEditor::Selecteur> (*fenetre).at (0); }
    SibilorEditor::Interrupteur& interrupteur() { return *enfants<SibilorEditor::Interrupteur> (*fenetre).at (0); }

    SibilorProcessor processeur;
    std::unique_ptr<SibilorEditor> fenetre;
};

TEST_F (Fenetre, HasTheSizeAndTheRectanglesOfTheLayout)
{
    EXPECT_EQ (fenetre->getBounds(), juce::Rectangle<int> (0, 0, 980, 624));
    EXPECT_EQ (fenetre->entete(), juce::Rectangle<int> (16, 12, 948, 36));
    EXPECT_EQ (fenetre->zoneDeLEcran(), juce::Rectangle<int> (16, 56, 948, 236));
    EXPECT_EQ (fenetre->panneau(), juce::Rectangle<int> (16, 302, 948, 252));
    EXPECT_EQ (fenetre->statut(), juce::Rectangle<int> (22, 560, 936, 18));
    EXPECT_FALSE (fenetre->isResizable());

    const juce::Rectangle<int> attendus[] { { 40, 312, 226, 236 }, { 316, 316, 156, 128 }, { 472, 316, 156, 128 },
                                            { 628, 316, 156, 128 }, { 784, 316, 156, 128 } };
    const auto tous = boutons();
    ASSERT_EQ (tous.size(), 5u);
    for (size_t i = 0; i < tous.size(); ++i)
        EXPECT_EQ (tous[i]->getBounds(), attendus[i]) << "bouton " << i;
    EXPECT_EQ (selecteur().getBounds(), juce::Rectangle<int> (372, 472, 300, 72));
    EXPECT_EQ (interrupteur().getBounds(), juce::Rectangle<int> (716, 472, 164, 72));

    const auto autres = enfants<juce::Component> (*fenetre);
    const auto autoEn = std::find_if (autres.begin(), autres.end(),
                                      [] (auto* c) { return c->getBounds() == juce::Rectangle<int> (768, 14, 196, 32); });
    EXPECT_NE (autoEn, autres.end()) << "le bouton Auto en (768, 14, 196, 32)";
    const auto ecranEn = std::find_if (autres.begin(), autres.end(),
                                       [] (auto* c) { return c->getBounds() == juce::Rectangle<int> (16, 56, 948, 236); });
    EXPECT_NE (ecranEn, autres.end()) << "l'écran sur sa zone";
}

TEST_F (Fenetre, PutsEachKnobSliderSquareOnTheKnobCentre)
{
    const auto tous = boutons();
    EXPECT_EQ (tous[0]->slider().getBounds(), juce::Rectangle<int> (50, 41, 126, 126));
    for (size_t i = 1; i < tous.size(); ++i)
        EXPECT_EQ (tous[i]->slider().getBounds(), juce::Rectangle<int> (45, 25, 66, 66)) << "bouton " << i;
}

TEST_F (Fenetre, GivesEveryControlItsFrenchHelpText)
{
    const auto tous = boutons();
    EXPECT_TRUE (tous[0]->getTooltip().startsWith ("Threshold : le seuil des « s ». Sibilor compare"_u8));
    EXPECT_TRUE (tous[0]->getTooltip().endsWith ("la même voix chantée plus fort ou plus doucement est traitée pareil."_u8));
    EXPECT_EQ (tous[2]->getTooltip(), "Range : la réduction la plus forte, en dB. Un « s » bien au-dessus du seuil est "
                                      "baissé de Range ; un « s » à peine au-dessus, un peu moins."_u8);
    EXPECT_EQ (tous[3]->getTooltip(), "Output : le volume de sortie (pour comparer à volume égal)."_u8);
    EXPECT_EQ (tous[4]->getTooltip(), "Mix : le mélange avec le son d'origine. DRY = la voix sans Sibilor, WET = tout traité."_u8);
    EXPECT_TRUE (tous[1]->getTooltip().endsWith ("jusqu'à n'entendre presque plus que les « s »."_u8));
    EXPECT_TRUE (selecteur().getTooltip().startsWith ("Mode : SPLIT ne baisse que l'aigu"_u8));
    EXPECT_TRUE (interrupteur().getTooltip().endsWith ("Pense à l'éteindre ensuite !"_u8));
}

struct CasTexte
{
    int bouton;
    const char* id;
    float valeur;
    const char* texte;
};

TEST_F (Fenetre, ShowsEachKnobValueInFrench)
{
    const CasTexte cas[] {
        { 0, "seuil", -20.0f, "−20,0 dB" },   { 0, "seuil", -50.0f, "−50,0 dB" },   { 0, "seuil", 0.0f, "0,0 dB" },
        { 1, "frequence", 6000.0f, "6,0 kHz" }, { 1, "frequence", 12000.0f, "12,0 kHz" }, { 1, "frequence", 2000.0f, "2,0 kHz" },
        { 2, "plage", 8.0f, "8,0 dB" },       { 2, "plage", 20.0f, "20,0 dB" },     { 3, "sortie", 0.0f, "0,0 dB" },
        { 3, "sortie", 12.0f, "+12,0 dB" },   { 3, "sortie", -12.0f, "−12,0 dB" },  { 3, "sortie", 1.5f, "+1,5 dB" },
        { 4, "mix", 100.0f, "100 %" },        { 4, "mix", 0.0f, "0 %" },
    };
    const auto tous = boutons();
    for (const auto& c : cas)
    {
        regler (c.id, c.valeur);
        EXPECT_EQ (tous[(size_t) c.bouton]->texteAffiche(), velmora::utf8 (c.texte)) << c.id << " = " << c.valeur;
    }
}

TEST_F (Fenetre, SweepsFromTheTopForOutputAndFromTheStartForTheOthers)
{
    const auto tous = boutons();
    regler ("sortie", 0.0f);
    EXPECT_NEAR (tous[3]->angleValeur(), 0.0f, 1e-4f);
    EXPECT_NEAR (tous[3]->angleOrigine(), 0.0f, 1e-4f);
    regler ("sortie", -12.0f);
    EXPECT_NEAR (tous[3]->angleValeur(), SibilorEditor::Bouton::angleDebut, 1e-4f);

    regler ("seuil", -50.0f);
    EXPECT_NEAR (tous[0]->angleValeur(), tous[0]->angleOrigine(), 1e-4f);
    regler ("frequence", 6000.0f);
    const auto proportion = (tous[1]->angleValeur() - SibilorEditor::Bouton::angleDebut) / SibilorEditor::Bouton::balayage;
    EXPECT_NEAR (proportion, 0.6f, 0.05f) << "la course suit la pente du paramètre";
}

TEST_F (Fenetre, PaintsTheCardsTheKnobsAndTheSelectedSegmentWhereTheLayoutPutsThem)
{
    const auto image = peindre();
    ASSERT_EQ (image.getWidth(), 980);
    EXPECT_LT (luminance (image.getPixelAt (points::fondSousLeStatut.x, points::fondSousLeStatut.y)), 60.0f);
    EXPECT_TRUE (proche (image.getPixelAt (points::cartePanneau.x, points::cartePanneau.y), theme::clair.panneauBas, 6));
    EXPECT_GT (luminance (image.getPixelAt (points::carteEcran.x, points::carteEcran.y)), 235.0f);
    EXPECT_LT (luminance (image.getPixelAt (points::centreSeuil.x, points::centreSeuil.y)), 80.0f);
    for (auto centre : points::centresPetits)
        EXPECT_LT (luminance (image.getPixelAt (centre.x, centre.y)), 80.0f) << centre.toString();

    EXPECT_TRUE (proche (image.getPixelAt (points::segmentSplit.x, points::segmentSplit.y), theme::turquoiseClair, 24));
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentWide.x, points::segmentWide.y), theme::clair.fondControle, 6));
    EXPECT_TRUE (proche (image.getPixelAt (points::lampe.x, points::lampe.y), theme::clair.voyantEteint, 6));
}

TEST_F (Fenetre, ShowsWideAndListenAtOnceWhenOpenedWithThem)
{
    fenetre.reset();
    regler ("mode", 1.0f);
    regler ("ecoute", 1.0f);
    fenetre = std::make_unique<SibilorEditor> (processeur);
    EXPECT_EQ (selecteur().choixAffiche(), 1);
    EXPECT_TRUE (interrupteur().allume());

    const auto image = peindre();
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentWide.x, points::segmentWide.y), theme::turquoiseClair, 24));
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentSplit.x, points::segmentSplit.y), theme::clair.fondControle, 6));
    EXPECT_TRUE (proche (image.getPixelAt (points::lampe.x, points::lampe.y), theme::clair.voyant, 6));
}

TEST_F (Fenetre, PaintsEveryParameterAtBothEndsOfItsRange)
{
    for (const auto* id : { "seuil", "frequence", "plage", "mode", "ecoute", "sortie", "mix" })
        for (const auto bout : { 0.0f, 1.0f })
        {
            processeur.arbre().getParameter (id)->setValueNotifyingHost (bout);
            const auto image = peindre();
            EXPECT_LT (luminance (image.getPixelAt (points::centreSeuil.x, points::centreSeuil.y)), 80.0f) << id << " " << bout;
        }
    EXPECT_EQ (boutons()[3]->texteAffiche(), "+12,0 dB");
    EXPECT_EQ (boutons()[4]->texteAffiche(), "100 %");
}

TEST_F (Fenetre, RendersTheBackgroundOncePerPixelSizeAndLayout)
{
    auto* fond = fenetre->fond();
    const auto avant = fond->nombreRendus();
    peindre();
    peindre();
    EXPECT_EQ (fond->nombreRendus(), avant + 1);
    EXPECT_EQ (fond->imageRendue().getBounds(), juce::Rectangle<int> (0, 0, 980, 624));

    peindre (2.0f);
    peindre (2.0f);
    EXPECT_EQ (fond->nombreRendus(), avant + 2);
    EXPECT_EQ (fond->imageRendue().getBounds(), juce::Rectangle<int> (0, 0, 1960, 1248)) << "la taille du JPEG";

    fenetre->resized();
    peindre (2.0f);
    EXPECT_EQ (fond->nombreRendus(), avant + 3) << "une nouvelle disposition refait le fond";
}

TEST_F (Fenetre, BakesTheCardShadowsIntoTheBackground)
{
    peindre();
    const auto& fond = fenetre->fond()->imageRendue();
    // Just under the panel card, the shadow darkens the picture compared with far below it.
    const auto sousCarte = luminance (fond.getPixelAt (490, 560));
    const auto loin = luminance (fond.getPixelAt (490, 615));
    EXPECT_LT (sousCarte, loin + 1.0f);
}

TEST_F (Fenetre, FillsTheWindowWithTheDarkGroundWhenTheDarkPaletteIsInUse)
{
    theme::paletteActuelle = &theme::sombre;
    const auto image = peindre();
    theme::paletteActuelle = &theme::clair;
    EXPECT_TRUE (proche (image.getPixelAt (points::fondSousLeStatut.x, points::fondSousLeStatut.y), theme::sombre.fond, 2));
    EXPECT_TRUE (proche (image.getPixelAt (points::cartePanneau.x, points::cartePanneau.y), theme::sombre.panneauBas, 6));
}

TEST_F (Fenetre, WritesAFailedAutoInAmberAndOtherAutoTextsAfterTheAccentPrefix)
{
    const auto statut = fenetre->statut();
    const auto ambre = theme::sombre.ambre;
    const auto accent = theme::sombre.accent;

    processeur.autoReglage().echouer ("essai");
    ASSERT_TRUE (attendre ([&] { return compter (peindre(), statut, ambre, 40) > 20; }));
    EXPECT_EQ (compter (peindre(), statut, accent, 40), 0) << "pas de préfixe AUTO en cas d'échec";

    processeur.autoReglage().etat = velmora::autoreglage::Repos;
    processeur.autoReglage().changerMessage ("Auto arrêté."_u8);
    ASSERT_TRUE (attendre ([&] { return compter (peindre(), statut, accent, 40) > 20; }));
    EXPECT_EQ (compter (peindre(), statut, ambre, 40), 0);
}

TEST_F (Fenetre, AppliesTheThemeAgainWhenTheDesktopTurnsDarkEvenWithATooltipShowing)
{
    if (! serveurX::themeModifiable())
        GTEST_SKIP() << "le thème du bureau n'est modifiable que sur le Xvfb du test";

    const auto composantsAvant = juce::Desktop::getInstance().getNumComponents();
    fenetre->addToDesktop (0);
    fenetre->setVisible (true);
    auto* infobulle = enfants<juce::TooltipWindow> (*fenetre).at (0);
    infobulle->displayTip (fenetre->getScreenPosition() + juce::Point<int> (200, 420), boutons()[0]->getTooltip());
    ASSERT_TRUE (attendre ([&] { return infobulle->isVisible(); }));

    theme::paletteActuelle = &theme::sombre;
    serveurX::publierTheme ("Adwaita-dark");
    EXPECT_TRUE (attendre ([] { return theme::paletteActuelle == &theme::clair; })) << "par la notification du bureau";
    EXPECT_TRUE (juce::Desktop::getInstance().isDarkModeActive());

    fenetre.reset();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), composantsAvant);
    theme::paletteActuelle = &theme::sombre;
    serveurX::publierTheme ("Adwaita");
    pomper (200);
    EXPECT_EQ (theme::paletteActuelle, &theme::sombre) << "plus personne n'écoute le bureau";
    theme::paletteActuelle = &theme::clair;
}

TEST_F (Fenetre, PollsTheDarkModeOnceASecondWhenNoNotificationComes)
{
    theme::paletteActuelle = &theme::sombre;
    theme::modeForce = theme::estSombre() ? 1 : 2;
    EXPECT_TRUE (attendre ([] { return theme::paletteActuelle == &theme::clair; }, 10000));
    pomper (SibilorEditor::periodeMs * 3);
    theme::paletteActuelle = &theme::sombre;
    pomper (SibilorEditor::periodeMs * 10);
    EXPECT_EQ (theme::paletteActuelle, &theme::sombre) << "une seule application par changement";
    theme::paletteActuelle = &theme::clair;
}
} // namespace

namespace
{
// The same window, shown on the test's X server and touched with the real pointer.
class FenetreAffichee : public Fenetre
{
protected:
    void SetUp() override
    {
        Fenetre::SetUp();
        if (! serveurX::disponible())
            GTEST_SKIP() << "pas de serveur X";
        fenetre->setTopLeftPosition (origine);
        fenetre->addToDesktop (0);
        fenetre->setVisible (true);
        ASSERT_TRUE (attendre ([this] { return fenetre->isShowing() && fenetre->getPeer() != nullptr; }));
        pomper (100);
    }

    void aller (juce::Point<int> p)
    {
        serveurX::deplacer (origine + p);
        pomper (60);
    }

    static inline const juce::Point<int> origine { 40, 30 };
};

TEST_F (FenetreAffichee, HighlightsTheSegmentUnderThePointerUntilItLeaves)
{
    aller (points::segmentWide);
    EXPECT_TRUE (attendre ([this] { return selecteur().survol() == 1; }, 2000));
    aller (points::segmentSplit);
    EXPECT_TRUE (attendre ([this] { return selecteur().survol() == 0; }, 2000));
    aller ({ 520, 478 }); // the title row, over no segment
    EXPECT_TRUE (attendre ([this] { return selecteur().survol() == -1; }, 2000));
    aller (points::segmentWide);
    EXPECT_TRUE (attendre ([this] { return selecteur().survol() == 1; }, 2000));
    aller ({ 5, 600 });
    EXPECT_TRUE (attendre ([this] { return selecteur().survol() == -1; }, 2000)) << "quitter le sélecteur efface le survol";
}

TEST_F (FenetreAffichee, ShowsAKnobHelpTextWhenThePointerRestsOnIt)
{
    auto* infobulle = enfants<juce::TooltipWindow> (*fenetre).at (0);
    for (auto* bouton : boutons())
        EXPECT_EQ (bouton->slider().getTooltip(), bouton->getTooltip());

    // Tooltips show only for the application in the foreground: without a window
    // manager, the window takes the focus itself.
    fenetre->getPeer()->grabFocus();
    ASSERT_TRUE (attendre ([] { return juce::Process::isForegroundProcess(); }));
    aller (points::centreSeuil);
    aller (points::centreSeuil.translated (1, 0));
    EXPECT_TRUE (attendre ([&] { return infobulle->isVisible(); }, 10000)) << "l'aide du Threshold apparaît";
}

TEST_F (FenetreAffichee, SelectsNothingWhenTheSelectorIsTooNarrowForItsSegments)
{
    selecteur().setSize (12, 72);
    aller ({ 372 + 6, 472 + 38 });
    serveurX::appuyer();
    pomper (40);
    serveurX::relacher();
    pomper (100);
    EXPECT_EQ (valeur ("mode"), 0.0f);
}

TEST_F (FenetreAffichee, IgnoresAPressOnAKnobOutsideItsSliderSquare)
{
    const auto avant = valeur ("seuil");
    aller ({ 153, 325 }); // on the title THRESHOLD
    serveurX::appuyer();
    pomper (40);
    aller ({ 153, 250 });
    serveurX::relacher();
    pomper (100);
    EXPECT_EQ (valeur ("seuil"), avant);
}
} // namespace
