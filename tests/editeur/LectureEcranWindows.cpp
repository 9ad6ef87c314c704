// The screen as the window tests read it on Windows (ServeurWindows.cpp, under Wine):
// a read must show the window as it is at the read. The tests read just after running
// the message loop; a read that showed the paint before would make two reads of a
// moving picture look alike and a changed one look unchanged.
#include "OutilsFenetre.h"
#include "ServeurX.h"

using namespace outilsFenetre;

namespace
{
// A window of one flat colour.
struct Aplat : juce::Component
{
    Aplat() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (couleur); }

    juce::Colour couleur { juce::Colours::black };
};
} // namespace

TEST (LectureEcran, ShowsEachNewColourOfAWindowAtTheFirstReadAfterTheMessageLoopRan)
{
    if (! serveurX::disponible())
        GTEST_SKIP() << "pas d'écran";
    const juce::Rectangle<int> zone { 40, 40, 64, 48 };
    Aplat aplat;
    aplat.setBounds (zone);
    aplat.addToDesktop (0);
    aplat.setVisible (true);
    ASSERT_TRUE (attendre ([&] { return proche (serveurX::capturer (zone).getPixelAt (32, 24), aplat.couleur, 8); }, 20000))
        << "la fenêtre ne s'est pas peinte";

    struct Ligne
    {
        const char* nom;
        juce::Colour couleur;
    };
    const Ligne lignes[] { { "rouge", juce::Colours::red },   { "vert", juce::Colours::lime },
                           { "bleu", juce::Colours::blue },  { "blanc", juce::Colours::white },
                           { "noir", juce::Colours::black } };
    for (const auto& l : lignes)
    {
        aplat.couleur = l.couleur;
        aplat.repaint();
        // The loop runs with nothing to do, as in the tests' waits, then the screen is read once.
        pomper (100);
        const auto vue = serveurX::capturer (zone);
        EXPECT_TRUE (proche (vue.getPixelAt (32, 24), l.couleur, 8)) << l.nom;
        EXPECT_TRUE (proche (vue.getPixelAt (0, 0), l.couleur, 8)) << l.nom << ", coin";
    }
}
