// The Auto button against a real processor's Auto: captions, repaints and clicks.
#include "editor/BoutonAuto.h"
#include "theme/TexteUtf8.h"

#include <gtest/gtest.h>

using namespace velmora::autoreglage;

namespace
{
// A release of the left button at (x, y) of the component.
juce::MouseEvent relache (juce::Component& c, float x, float y)
{
    const auto maintenant = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, maintenant, { x, y }, maintenant, 1, false };
}

struct Bouton : ::testing::Test
{
    SibilorProcessor processeur;
    Auto& reglage = processeur.autoReglage();
    SibilorEditor::BoutonAuto bouton { processeur };
    int clics = 0;

    void SetUp() override
    {
        bouton.setBounds (0, 0, 196, 32);
        bouton.apresClic = [this] { ++clics; };
    }

    void cliquer (float x = 98.0f, float y = 16.0f) { bouton.mouseUp (relache (bouton, x, y)); }
};
} // namespace

TEST (BoutonAutoLegende, la_legende_suit_l_etat_et_les_secondes_qui_restent)
{
    constexpr int l = 288000; // six seconds at 48 kHz
    struct Cas
    {
        int etat, position, longueur;
        const char* attendue;
    };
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
    EXPECT_EQ (SibilorEditor::BoutonAuto::progressionPour (10, 0), 0.0f);
}

TEST_F (Bouton, il_ne_se_repeint_que_si_sa_legende_son_etat_ou_sa_progression_change_ou_pendant_un_tour)
{
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");
    EXPECT_FALSE (bouton.rafraichir());

    reglage.etat.store (Fait);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_FALSE (bouton.rafraichir());

    // The pulse animates for as long as a run is in progress.
    reglage.etat.store (Calcul);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_TRUE (bouton.rafraichir());
    reglage.etat.store (Echec);
    EXPECT_TRUE (bouton.rafraichir());
    EXPECT_FALSE (bouton.rafraichir());
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");
}

TEST_F (Bouton, un_clic_avant_la_preparation_echoue_et_un_clic_relache_dehors_ne_fait_rien)
{
    cliquer (98.0f, 32.0f);
    cliquer (-0.5f, 16.0f);
    EXPECT_EQ (reglage.etat.load(), Repos);
    EXPECT_EQ (clics, 0);

    cliquer (195.6f, 31.5f); // the last pixel is still inside
    EXPECT_EQ (reglage.etat.load(), Echec);
    EXPECT_EQ (reglage.lireMessage(), velmora::utf8 ("Auto : le plugin n'est pas encore prêt : relance la lecture."));
    EXPECT_EQ (bouton.legendeAffichee(), "AUTO");
    EXPECT_EQ (clics, 1);
}

TEST_F (Bouton, les_clics_demarrent_arretent_et_reprennent_l_auto)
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
    reglage.etat.store (Repos);
}
