// What a screen reader finds in the window, read through the framework's accessibility
// interfaces of the editor shown on the test's X server: every control's title, role,
// value and help text, and the actions that operate the hand-drawn controls.
#include "OutilsFenetre.h"
#include "Reglage.h"
#include "ServeurX.h"

#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Interrupteur.h"
#include "editor/Selecteur.h"
#include "editor/SibilorEditor.h"
#include "commun/TexteUtf8.h"

using namespace outilsFenetre;
using juce::AccessibilityActionType;
using juce::AccessibilityRole;

namespace
{
// Each test gets a prepared processor and a visible editor, then goes through the controls'
// accessibility handlers instead of sending mouse events. Control runs both ways: an action
// invoked on a handler must reach the parameter tree or the Auto state, and a parameter set on the
// processor must come back as the text the handler reads out. Effects on parameters are awaited,
// while the Auto state is read as soon as the action returns. The helpers search the editor's
// children at each call, so they need the window that SetUp creates.
class Accessibilite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip or a failed assertion here keeps the test body from running, but TearDown still
        // runs.
        if (! serveurX::disponible())
            GTEST_SKIP() << "pas de serveur X";
        processeur.setRateAndBufferSizeDetails (48000.0, 512);
        processeur.prepareToPlay (48000.0, 512);
        fenetre = std::make_unique<SibilorEditor> (processeur);
        // The framework gives handlers only to components on the desktop.
        fenetre->addToDesktop (0);
        fenetre->setVisible (true);
        ASSERT_TRUE (attendre ([this] { return fenetre->getPeer() != nullptr; }));
    }

    void TearDown() override
    {
        // After a skip no editor was built and there is nothing to stop. Otherwise any Auto run a
        // test left going is stopped while the editor still exists, and only then is the window
        // destroyed.
        if (fenetre != nullptr)
            processeur.autoReglage().arreter();
        fenetre.reset();
    }

    float valeur (const char* id) { return processeur.arbre().getRawParameterValue (id)->load(); }

    juce::AccessibilityHandler& acces (juce::Component& c)
    {
        auto* h = c.getAccessibilityHandler();
        EXPECT_NE (h, nullptr);
        return *h;
    }

    juce::String texteValeur (juce::Component& c)
    {
        // A control without a value interface gives a text that matches no expected value, so the
        // comparison fails with a readable message instead of dereferencing null.
        auto* v = acces (c).getValueInterface();
        return v != nullptr ? v->getCurrentValueAsString() : juce::String ("(pas de valeur)");
    }

    std::vector<SibilorEditor::Bouton*> boutons() { return enfants<SibilorEditor::Bouton> (*fenetre); }
    SibilorEditor::Selecteur& selecteur() { return *enfants<SibilorEditor::Selecteur> (*fenetre).at (0); }
    SibilorEditor::Interrupteur& interrupteur() { return *enfants<SibilorEditor::Interrupteur> (*fenetre).at (0); }
    SibilorEditor::BoutonAuto& boutonAuto() { return *enfants<SibilorEditor::BoutonAuto> (*fenetre).at (0); }

    // Declared before the editor, which is built on it, so that it is also destroyed after it.
    SibilorProcessor processeur;
    std::unique_ptr<SibilorEditor> fenetre;
};

TEST_F (Accessibilite, NamesEveryControlWithItsRoleItsValueAsShownAndItsHelpText)
{
    essai::regler (processeur, "seuil", -20.0f);
    essai::regler (processeur, "frequence", 6000.0f);
    essai::regler (processeur, "plage", 8.0f);
    essai::regler (processeur, "sortie", -1.5f);
    essai::regler (processeur, "mix", 100.0f);
    const auto tous = boutons();
    // Fatal, because the table below indexes the five knobs by position.
    ASSERT_EQ (tous.size(), 5u);

    struct Cas
    {
        // The expected help text is the control's own tooltip, so rewording a tooltip doesn't
        // break the test. Title and value are spelled out as literals, with the typographic minus
        // and the decimal comma, hence the UTF-8 conversion when they are compared.
        juce::Component* controle;
        juce::String aide;
        AccessibilityRole role;
        const char* titre;
        const char* valeur;
    };
    const Cas cas[] {
        { &tous[0]->slider(), tous[0]->getTooltip(), AccessibilityRole::slider, "Threshold", "−20,0 dB" },
        { &tous[1]->slider(), tous[1]->getTooltip(), AccessibilityRole::slider, "Frequency", "6,0 kHz" },
        { &tous[2]->slider(), tous[2]->getTooltip(), AccessibilityRole::slider, "Range", "8,0 dB" },
        { &tous[3]->slider(), tous[3]->getTooltip(), AccessibilityRole::slider, "Output", "−1,5 dB" },
        { &tous[4]->slider(), tous[4]->getTooltip(), AccessibilityRole::slider, "Mix", "100 %" },
        { &selecteur(), selecteur().getTooltip(), AccessibilityRole::comboBox, "Mode", "SPLIT" },
        { &interrupteur(), interrupteur().getTooltip(), AccessibilityRole::toggleButton, "Listen", "Éteint" },
        { &boutonAuto(), boutonAuto().getTooltip(), AccessibilityRole::button, "Auto", "AUTO" },
    };
    for (const auto& c : cas)
    {
        auto& h = acces (*c.controle);
        EXPECT_EQ (h.getRole(), c.role) << c.titre;
        EXPECT_EQ (h.getTitle(), velmora::utf8 (c.titre));
        EXPECT_EQ (texteValeur (*c.controle), velmora::utf8 (c.valeur)) << c.titre;
        // Without this check, an empty tooltip would equal an empty help text and the next
        // comparison would pass.
        EXPECT_TRUE (c.aide.isNotEmpty()) << c.titre;
        EXPECT_EQ (h.getHelp(), c.aide) << c.titre;
        EXPECT_FALSE (h.isIgnored()) << c.titre;
    }
}

TEST_F (Accessibilite, OperatesTheSelectorTheSwitchAndTheAutoButtonThroughTheirActions)
{
    auto& mode = acces (selecteur());
    ASSERT_TRUE (mode.getActions().contains (AccessibilityActionType::press));
    EXPECT_TRUE (mode.getActions().invoke (AccessibilityActionType::press));
    // The mode parameter is 0 for SPLIT and 1 for WIDE; one press moves from the first to the
    // second.
    EXPECT_TRUE (attendre ([this] { return valeur ("mode") == 1.0f; }, 2000)) << "une pression passe à WIDE";
    EXPECT_EQ (texteValeur (selecteur()), "WIDE");
    // The name is given in lower case although the segment reads SPLIT, so the match must ignore
    // case.
    mode.getValueInterface()->setValueAsString ("split");
    EXPECT_TRUE (attendre ([this] { return valeur ("mode") == 0.0f; }, 2000)) << "le nom d'un segment le choisit";
    EXPECT_FALSE (mode.getValueInterface()->isReadOnly());

    auto& ecoute = acces (interrupteur());
    EXPECT_TRUE (ecoute.getCurrentState().isCheckable());
    EXPECT_FALSE (ecoute.getCurrentState().isChecked());
    ASSERT_TRUE (ecoute.getActions().invoke (AccessibilityActionType::toggle));
    EXPECT_TRUE (attendre ([this] { return valeur ("ecoute") == 1.0f; }, 2000));
    EXPECT_TRUE (ecoute.getCurrentState().isChecked());
    EXPECT_EQ (texteValeur (interrupteur()), "En service");
    // The switch's text can only be read and its state changes through the toggle action, whereas
    // the selector also accepts a value as text.
    EXPECT_TRUE (ecoute.getValueInterface()->isReadOnly());
    ASSERT_TRUE (ecoute.getActions().invoke (AccessibilityActionType::toggle));
    EXPECT_TRUE (attendre ([this] { return valeur ("ecoute") == 0.0f; }, 2000));

    auto& autoReglage = acces (boutonAuto());
    ASSERT_TRUE (autoReglage.getActions().invoke (AccessibilityActionType::press));
    EXPECT_EQ (processeur.autoReglage().etat.load(), velmora::autoreglage::Capture);
    // No audio is processed in this test, so the capture stays at its first sample and the caption
    // asks for playback.
    EXPECT_EQ (texteValeur (boutonAuto()), velmora::utf8 ("LANCE LA LECTURE…"));
    // The same action starts and stops: a press during the capture returns the state to rest.
    ASSERT_TRUE (autoReglage.getActions().invoke (AccessibilityActionType::press));
    EXPECT_EQ (processeur.autoReglage().etat.load(), velmora::autoreglage::Repos) << "une seconde pression arrête l'écoute";
    EXPECT_EQ (texteValeur (boutonAuto()), "AUTO");
}

TEST_F (Accessibilite, ReadsAKnobValueChangedByTheHostAsTheKnobShowsIt)
{
    const auto tous = boutons();
    struct Cas
    {
        size_t bouton;
        const char* id;
        float valeur;
        const char* texte;
    };
    // The output knob comes twice to pin its sign: +12 dB is read with a plus, 0 dB without any
    // sign.
    for (const auto& c : { Cas { 0, "seuil", -50.0f, "−50,0 dB" }, Cas { 1, "frequence", 12000.0f, "12,0 kHz" },
                           Cas { 3, "sortie", 12.0f, "+12,0 dB" }, Cas { 3, "sortie", 0.0f, "0,0 dB" }, Cas { 4, "mix", 0.0f, "0 %" } })
    {
        essai::regler (processeur, c.id, c.valeur);
        EXPECT_EQ (texteValeur (tous[c.bouton]->slider()), velmora::utf8 (c.texte)) << c.id << " " << c.valeur;
        // The literal fixes the wording; this second comparison ties what is read out to what the
        // knob draws, so the two can't drift apart.
        EXPECT_EQ (texteValeur (tous[c.bouton]->slider()), tous[c.bouton]->texteAffiche()) << c.id;
    }
}
} // namespace
