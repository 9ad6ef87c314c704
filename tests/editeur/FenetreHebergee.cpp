// The window of the built VST3, opened by JUCE's VST3 hosting on the test's X
// server, read back from the screen and driven with real pointer events.
#include "HotePlugin.h"
#include "OutilsFenetre.h"
#include "ServeurX.h"

#include "theme/Palette.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace outilsFenetre;
namespace theme = velmora::theme;

namespace
{
// What the host hears of the parameters: gestures and values, per parameter index.
class Ecouteur : public juce::AudioProcessorListener
{
public:
    // The host may call this from whichever thread changed the value, while the test reads the
    // counts from its own, so each callback takes the lock. operator[] starts an unknown index at
    // zero, so parameters need no registration.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        const std::scoped_lock verrouille (verrou);
        ++changements[index];
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const std::scoped_lock verrouille (verrou);
        ++debuts[index];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const std::scoped_lock verrouille (verrou);
        ++fins[index];
    }

    struct Bilan
    {
        int debuts = 0, fins = 0, changements = 0;
    };
    // Copies the three counts under one lock, so they belong to the same moment. An index never
    // heard of gives zeros; looking it up inserts it, which is why the method can't be const.
    Bilan bilan (int index)
    {
        const std::scoped_lock verrouille (verrou);
        return { debuts[index], fins[index], changements[index] };
    }
    void oublier()
    {
        const std::scoped_lock verrouille (verrou);
        debuts.clear();
        fins.clear();
        changements.clear();
    }

private:
    std::mutex verrou;
    std::map<int, int> debuts, fins, changements;
};

class FenetreHebergee : public ::testing::Test
{
protected:
    // Skipping or failing here keeps the test body from running, but GoogleTest still calls
    // TearDown, possibly with instance null.
    void SetUp() override
    {
        if (! serveurX::disponible())
            GTEST_SKIP() << "pas de serveur X";
        instance = hote::chargerVst3();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (hote::preparer (*instance, 2, 48000.0, 512));
        instance->addListener (&ecouteur);
    }

    void TearDown() override
    {
        // The order matters: JUCE wants an editor gone before its processor, and the listener must
        // leave while the instance still exists. ecouteur is the last member declared, hence the
        // first destroyed, so the fixture's destructor would be too late to detach it.
        editeur.reset();
        if (instance != nullptr)
            instance->removeListener (&ecouteur);
        instance.reset();
    }

    // Opens the window at a fixed place of the screen and waits for its first paint.
    void ouvrir()
    {
        // Call this only with no editor open: createEditorIfNeeded returns the active editor when
        // there is one, and reset would delete the very object it had just been given.
        editeur.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editeur, nullptr);
        editeur->setTopLeftPosition (origine);
        // No style flags means no title bar or frame, so a point of the window lies on the screen
        // at origine plus that point: cartePanneau (300, 530) is read at (360, 580).
        editeur->addToDesktop (0);
        editeur->setVisible (true);
        ASSERT_TRUE (attendre ([this] { return proche (pixel (points::cartePanneau), theme::clair.panneauBas, 8); }, 20000))
            << "la fenêtre du plug-in ne s'est pas peinte";
    }

    juce::Image capture() { return serveurX::capturer ({ origine.x, origine.y, 980, 624 }); }

    // Takes a fresh one-pixel capture at each call, so a wait built on it sees new paints; the
    // requested point is then (0, 0) of that image.
    juce::Colour pixel (juce::Point<int> p) { return serveurX::capturer ({ origine.x + p.x, origine.y + p.y, 1, 1 }).getPixelAt (0, 0); }

    // The window lives in this process and handles input on this thread, so a pointer event has no
    // effect until the message loop is pumped.
    void aller (juce::Point<int> p)
    {
        serveurX::deplacer (origine + p);
        pomper (40);
    }

    void cliquer (juce::Point<int> p)
    {
        aller (p);
        serveurX::appuyer();
        pomper (40);
        serveurX::relacher();
        pomper (80);
    }

    // The id must name an existing parameter, since the pointer is dereferenced without a check.
    juce::AudioProcessorParameter& parametre (const char* id) { return *hote::parametre (*instance, id); }

    // The window then spans (60, 50) to (1040, 674), inside the 1280 × 1024 screen that
    // ServeurX.cpp starts. A capture reaching off the screen would make XGetImage fail and come
    // back black.
    static inline const juce::Point<int> origine { 60, 50 };
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editeur;
    Ecouteur ecouteur;
};

TEST_F (FenetreHebergee, OpensTheSibilorWindowAndPaintsItsCardsKnobsAndControls)
{
    ouvrir();
    EXPECT_EQ (editeur->getWidth(), 980);
    EXPECT_EQ (editeur->getHeight(), 624);

    // One capture serves all the checks below, so they judge the same moment. Its coordinates are
    // the window's own, and luminance runs from 0 for black to 255 for white.
    const auto image = capture();
    EXPECT_LT (luminance (image.getPixelAt (points::fondSousLeStatut.x, points::fondSousLeStatut.y)), 60.0f);
    EXPECT_GT (luminance (image.getPixelAt (points::carteEcran.x, points::carteEcran.y)), 235.0f);
    EXPECT_LT (luminance (image.getPixelAt (points::centreSeuil.x, points::centreSeuil.y)), 80.0f);
    for (auto centre : points::centresPetits)
        EXPECT_LT (luminance (image.getPixelAt (centre.x, centre.y)), 80.0f) << centre.toString();
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentSplit.x, points::segmentSplit.y), theme::turquoiseClair, 24));
    EXPECT_TRUE (proche (image.getPixelAt (points::lampe.x, points::lampe.y), theme::clair.voyantEteint, 8));
}

TEST_F (FenetreHebergee, TurnsTheThresholdKnobByDraggingUpAsOneHostGesture)
{
    ouvrir();
    auto& seuil = parametre ("seuil");
    const auto avant = seuil.getValue();
    // Drops whatever opening the window reported, so the counts below come from the drag alone.
    ecouteur.oublier();

    aller (points::centreSeuil);
    serveurX::appuyer();
    pomper (40);
    // Each offset is taken from the knob's centre, not from the last position: -8, -16, down to
    // -64. Screen y grows downwards, so the pointer climbs, and the button stays held throughout.
    for (int pas = 1; pas <= 8; ++pas)
        aller (points::centreSeuil.translated (0, -8 * pas));
    serveurX::relacher();
    ASSERT_TRUE (attendre ([&] { return ecouteur.bilan (seuil.getParameterIndex()).fins > 0; }, 5000))
        << "le relâchement n'a pas fini le geste";

    // 64 pixels of the 320 that sweep the whole range.
    EXPECT_NEAR (seuil.getValue() - avant, 0.2f, 0.05f);
    // Eight moves must still make one begin and one end. The number of value changes is left open,
    // needing only to be above zero.
    const auto bilan = ecouteur.bilan (seuil.getParameterIndex());
    EXPECT_EQ (bilan.debuts, 1);
    EXPECT_EQ (bilan.fins, 1);
    EXPECT_GT (bilan.changements, 0);
    EXPECT_EQ (ecouteur.bilan (parametre ("frequence").getParameterIndex()).debuts, 0);
}

TEST_F (FenetreHebergee, ReturnsAKnobToItsDefaultOnADoubleClick)
{
    auto& sortie = parametre ("sortie");
    // Moves the value away from the expected 0.5 first; otherwise the test would pass without any
    // double-click taking effect.
    sortie.setValueNotifyingHost (1.0f);
    ouvrir();
    aller (points::centresPetits[2]);
    // The four button events go to the server back to back: their server times make the
    // double-click, however late a slow build reads them.
    for (int i = 0; i < 2; ++i)
    {
        serveurX::appuyer();
        serveurX::relacher();
    }
    EXPECT_TRUE (attendre ([&] { return std::abs (sortie.getValue() - 0.5f) < 1e-4f; }, 2000)) << sortie.getValue();
}

TEST_F (FenetreHebergee, SelectsWideWithOneGestureAndIgnoresAClickOnTheSelectedSegment)
{
    ouvrir();
    auto& mode = parametre ("mode");
    ecouteur.oublier();

    cliquer (points::segmentWide);
    EXPECT_TRUE (attendre ([&] { return mode.getValue() > 0.5f; }, 2000));
    EXPECT_EQ (ecouteur.bilan (mode.getParameterIndex()).debuts, 1);
    EXPECT_EQ (ecouteur.bilan (mode.getParameterIndex()).fins, 1);
    // The parameter can change before the segment is repainted, so the colour gets its own wait.
    EXPECT_TRUE (attendre ([&] { return proche (pixel (points::segmentWide), theme::turquoiseClair, 24); }, 2000));

    // The counts aren't cleared in between: a total still at 1 shows that the second click began
    // no gesture.
    cliquer (points::segmentWide);
    EXPECT_EQ (ecouteur.bilan (mode.getParameterIndex()).debuts, 1) << "déjà WIDE : aucun geste";
}

TEST_F (FenetreHebergee, TogglesListenOnlyWhenTheReleaseFallsInsideTheBox)
{
    ouvrir();
    auto& ecoute = parametre ("ecoute");
    ecouteur.oublier();

    aller (points::boiteEcoute);
    serveurX::appuyer();
    pomper (40);
    // titreEcoute is 22 pixels left of the pressed point and 32 above it, which puts the release
    // outside the box.
    aller (points::titreEcoute);
    serveurX::relacher();
    // An absence can't be waited for with a condition, so a fixed time is left for an unwanted
    // toggle to show up.
    pomper (150);
    EXPECT_LT (ecoute.getValue(), 0.5f);
    EXPECT_EQ (ecouteur.bilan (ecoute.getParameterIndex()).debuts, 0);

    // A full click at the same point does toggle, which proves that the first press had really
    // landed on the box. The single gesture counted covers both attempts.
    cliquer (points::boiteEcoute);
    EXPECT_TRUE (attendre ([&] { return ecoute.getValue() > 0.5f; }, 2000));
    EXPECT_EQ (ecouteur.bilan (ecoute.getParameterIndex()).debuts, 1);
    EXPECT_TRUE (attendre ([&] { return proche (pixel (points::lampe), theme::clair.voyant, 8); }, 2000)) << "la lampe s'allume";
}

TEST_F (FenetreHebergee, FollowsAParameterSetByTheHost)
{
    ouvrir();
    // No pointer is involved: the values go in from the host's side, and the window has to repaint
    // by itself.
    parametre ("ecoute").setValueNotifyingHost (1.0f);
    parametre ("mode").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (attendre ([&] { return proche (pixel (points::lampe), theme::clair.voyant, 8); }, 3000));
    EXPECT_TRUE (attendre ([&] { return proche (pixel (points::segmentWide), theme::turquoiseClair, 24); }, 3000));
}

TEST_F (FenetreHebergee, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    std::atomic<bool> arret { false };
    std::atomic<int> blocs { 0 };
    // Stays false after the first block that reaches 100. Only the audio thread writes it, so the
    // separate read and write lose nothing.
    std::atomic<bool> fini { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> tampon (2, 512);
        juce::MidiBuffer midi;
        juce::Random hasard (9);
        while (! arret)
        {
            // processBlock works in place, so the buffer is refilled with noise within ±0.3 each
            // time; otherwise the plug-in would be fed its own output. The fixed seed repeats the
            // same noise at every run.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    tampon.setSample (c, i, 0.3f * (hasard.nextFloat() * 2.0f - 1.0f));
            instance->processBlock (tampon, midi);
            fini = fini && tampon.getMagnitude (0, 512) < 100.0f;
            ++blocs;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Taken before the first opening, to be compared after the last closing: a window left on the
    // desktop would raise the count.
    const auto composantsAvant = juce::Desktop::getInstance().getNumComponents();
    for (int i = 0; i < 50; ++i)
    {
        editeur.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editeur, nullptr) << "ouverture " << i;
        editeur->setTopLeftPosition (origine);
        editeur->addToDesktop (0);
        editeur->setVisible (true);
        // A short fixed time rather than a wait for the paint, so a window may be closed at
        // whatever stage it has reached.
        pomper (30);
        editeur.reset();
        pomper (5);
    }
    arret = true;
    // The thread uses instance and this function's locals by reference, so it must end before they
    // go; after the join, the results are final.
    audio.join();

    EXPECT_GT (blocs.load(), 0);
    EXPECT_TRUE (fini.load());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), composantsAvant);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    ouvrir(); // and the window still comes up painted
}
} // namespace

namespace
{
// The LV2 is built for Linux only.
#ifdef SIBILOR_LV2_BINAIRE
// JUCE's LV2 hosting drives the plug-in's window from its idle callback and paints it
// late and unreliably under Xvfb, so only the window's identity is checked here: the
// generic parameter window would have another size.
TEST (FenetreLv2, OpensTheSibilorWindowInTheLv2Build)
{
    if (! serveurX::disponible())
        GTEST_SKIP() << "pas de serveur X";
    auto instance = hote::chargerLv2();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (hote::preparer (*instance, 2, 48000.0, 512));
    EXPECT_TRUE (instance->hasEditor());
    // Declared after instance so that it is destroyed first, as there is no fixture here to order
    // the teardown.
    std::unique_ptr<juce::AudioProcessorEditor> editeur (instance->createEditorIfNeeded());
    ASSERT_NE (editeur, nullptr);
    // The size is polled rather than read once, since it may settle only after the message loop
    // has run.
    EXPECT_TRUE (attendre ([&] { return editeur->getWidth() == 980 && editeur->getHeight() == 624; }, 5000))
        << editeur->getWidth() << " × " << editeur->getHeight();
}
#endif
} // namespace
