// The built VST3's window alive: real audio flows through the hosted plug-in while its
// window, on the test's X server, is read back from the screen. The spectrum, the
// history, the status line and the Auto button are probed by their pixels.
#include "HotePlugin.h"
#include "OutilsFenetre.h"
#include "ServeurX.h"
#include "hote/PortsLien.h"

#include "../auto/OutilsAuto.h"
#include "editor/BoutonAuto.h"
#include "commun/Nombres.h"
#include "reseau/Chef.h"
#include "theme/Palette.h"
#include "theme/Polices.h"
#include "commun/TexteUtf8.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace outilsFenetre;
namespace theme = velmora::theme;

namespace
{
const int portLien = hote::portBase();

// Window coordinates (980 × 624) of what the tests read.
const juce::Rectangle<int> colonne8k { 16 + 508, 56 + 54 + 22, 1, 134 }; // the spectrum at 8 kHz, below the tag
const juce::Rectangle<int> niveaux { 16 + 644, 56 + 54, 288, 104 };
const juce::Rectangle<int> statut { 22, 560, 936, 18 };
const juce::Point<int> centreAuto { 768 + 98, 14 + 16 };
const juce::Rectangle<int> legendeAuto { 768 + 34, 14 + 3, 154, 20 };

// A host's audio thread: the sibilant voice in blocks of 10 ms at the pace of time,
// for as long as `lecture` is on (off: the transport is stopped, no block at all).
struct Lecteur
{
    explicit Lecteur (juce::AudioPluginInstance& p) : instance (p)
    {
        fil = std::thread ([this]
        {
            juce::AudioBuffer<float> bloc (2, 480);
            juce::MidiBuffer midi;
            int lu = 0;
            auto echeance = std::chrono::steady_clock::now();
            while (! arret)
            {
                echeance += std::chrono::milliseconds (10);
                std::this_thread::sleep_until (echeance);
                if (! lecture)
                {
                    echeance = std::chrono::steady_clock::now();
                    continue;
                }
                for (int c = 0; c < 2; ++c)
                    bloc.copyFrom (c, 0, voix, 0, lu, 480);
                lu = (lu + 480) % (voix.getNumSamples() - 480);
                instance.processBlock (bloc, midi);
                ++blocs;
            }
        });
    }

    ~Lecteur()
    {
        arret = true;
        fil.join();
    }

    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> voix = essai::voixSifflante (1, 60.0);
    std::atomic<bool> lecture { false };
    std::atomic<bool> arret { false };
    std::atomic<int> blocs { 0 };
    std::thread fil;
};

int differents (const juce::Image& a, const juce::Image& b, int tolerance = 40)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += ecart (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance ? 1 : 0;
    return n;
}

// Columns where two images differ, as [first, last]; {-1, -1} when they do not.
juce::Range<int> colonnesDifferentes (const juce::Image& a, const juce::Image& b)
{
    int premiere = -1, derniere = -1;
    for (int x = 0; x < a.getWidth(); ++x)
        for (int y = 0; y < a.getHeight(); ++y)
            if (ecart (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 40)
            {
                premiere = premiere < 0 ? x : premiere;
                derniere = x;
                break;
            }
    return { premiere, derniere };
}

// Left and right ends of the dark ink of a caption; {-1, -1} when there is none.
juce::Range<int> encre (const juce::Image& image)
{
    int gauche = -1, droite = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (luminance (image.getPixelAt (x, y)) < 110.0f)
            {
                gauche = gauche < 0 ? x : gauche;
                droite = x;
                break;
            }
    return { gauche, droite };
}

class Vivant : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! serveurX::disponible())
            GTEST_SKIP() << "pas de serveur X";
        instance = hote::chargerVst3 (48000.0, 480);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (hote::preparer (*instance, 2, 48000.0, 480));
        lecteur = std::make_unique<Lecteur> (*instance);
        editeur.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editeur, nullptr);
        editeur->setTopLeftPosition (origine);
        editeur->addToDesktop (0);
        editeur->setVisible (true);
        ASSERT_TRUE (attendre ([this] { return proche (capture ({ 300, 530, 1, 1 }).getPixelAt (0, 0), theme::clair.panneauBas, 8); }, 20000))
            << "la fenêtre du plug-in ne s'est pas peinte";
    }

    void TearDown() override
    {
        lecteur.reset();
        editeur.reset();
        instance.reset();
    }

    juce::Image capture (juce::Rectangle<int> zone) { return serveurX::capturer (zone + origine); }

    void cliquer (juce::Point<int> p)
    {
        serveurX::deplacer (origine + p);
        pomper (40);
        serveurX::appuyer();
        pomper (40);
        serveurX::relacher();
        pomper (80);
    }

    static inline const juce::Point<int> origine { 40, 40 };
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<Lecteur> lecteur;
    std::unique_ptr<juce::AudioProcessorEditor> editeur;
};
} // namespace

TEST_F (Vivant, TheSpectrumRisesInTheSibilanceZoneWithAVoiceAndFallsBackWhenTheAudioStops)
{
    const auto repos = capture (colonne8k);
    // How far up the column the picture differs from the silent one, in pixels.
    const auto hauteur = [&]
    {
        const auto vue = capture (colonne8k);
        for (int y = 0; y < vue.getHeight(); ++y)
            if (ecart (vue.getPixelAt (0, y), repos.getPixelAt (0, y)) > 40)
                return vue.getHeight() - y;
        return 0;
    };
    EXPECT_EQ (hauteur(), 0);

    lecteur->lecture = true;
    EXPECT_TRUE (attendre ([&] { return hauteur() > 30; }, 15000)) << "le spectre reste au plancher à 8 kHz : " << hauteur() << ", blocs " << lecteur->blocs.load();

    lecteur->lecture = false;
    EXPECT_TRUE (attendre ([&] { return hauteur() == 0; }, 20000)) << "le spectre ne retombe pas : " << hauteur();
}

TEST_F (Vivant, TheHistoryScrollsWithTheVoiceShowsTurquoiseAboveTheThresholdAndFreezesWhenTheAudioStops)
{
    // The part of the level plot above the Threshold line (−20 dB, a third of the way down).
    const auto dessus = niveaux.withHeight (niveaux.getHeight() / 3 - 2);
    const auto turquoise = [&] { return compter (capture (dessus), dessus.withZeroOrigin(), theme::clair.accent, 24); };
    EXPECT_EQ (turquoise(), 0);

    lecteur->lecture = true;
    EXPECT_TRUE (attendre ([&] { return turquoise() > 30; }, 15000)) << turquoise();
    const auto avant = capture (niveaux);
    pomper (400);
    EXPECT_GT (differents (avant, capture (niveaux)), 50) << "l'historique ne défile pas";

    // The blocks already played still reach the plot; once they have, it stays still.
    // How long they take depends on the machine's load (and on Wine's timers).
    lecteur->lecture = false;
    juce::Image fige;
    EXPECT_TRUE (attendre ([&]
                           {
                               fige = capture (niveaux);
                               pomper (600);
                               return differents (fige, capture (niveaux), 0) == 0;
                           },
                           20000))
        << "sans audio, l'historique ne s'arrête pas";
    EXPECT_GT (compter (fige, dessus.withZeroOrigin(), theme::clair.accent, 24), 30);
}

TEST_F (Vivant, TheStatusLineShowsTheLatencyAndNamesTheLeaderWhileOneIsConnected)
{
    ASSERT_NE (portLien, 0);
    const auto seul = capture (statut);
    const auto fonte = theme::police (11.0f);
    const auto texte = velmora::utf8 ("Détection relative : il réagit aux « s », pas au volume de la voix · latence ")
                       + texteDecimal (72 * 1000.0 / 48000.0) + velmora::utf8 (" ms (compensée par le logiciel)");
    const auto finTexte = fonte.getStringWidthFloat (texte);
    const auto finRelie = fonte.getStringWidthFloat (texte + velmora::utf8 (" · relié à Corvanta"));

    velmora::reseau::Chef chef;
    ASSERT_TRUE (chef.demarrer (portLien));
    ASSERT_TRUE (attendre ([&] { return differents (seul, capture (statut)) > 0; }, 15000)) << "la ligne d'état ne change pas";
    pomper (200);
    const auto relie = colonnesDifferentes (seul, capture (statut));
    // Only the suffix is new: it starts after the latency text and ends with the line.
    EXPECT_GE (relie.getStart(), juce::roundToInt (finTexte)) << relie.getStart() << " / " << finTexte;
    EXPECT_LE (relie.getStart(), juce::roundToInt (finTexte) + 9) << relie.getStart() << " / " << finTexte;
    EXPECT_NEAR (relie.getEnd(), finRelie, 4.0f) << relie.getEnd() << " / " << finRelie;

    chef.arreter();
    EXPECT_TRUE (attendre ([&] { return differents (seul, capture (statut)) == 0; }, 15000)) << "le suffixe reste";
}

TEST_F (Vivant, TheAutoButtonWalksThroughItsCaptionsDuringARealRunAndItsUndo)
{
    using namespace velmora::autoreglage;
    // Where the ink of each caption lies, from the same button drawn in this process.
    const auto encreDe = [] (int etat, int position)
    {
        SibilorProcessor local;
        local.autoReglage().etat.store (etat);
        local.autoReglage().positionEcriture.store (position);
        SibilorEditor::BoutonAuto bouton (local);
        bouton.setBounds (0, 0, 196, 32);
        bouton.rafraichir();
        const auto image = bouton.createComponentSnapshot (bouton.getLocalBounds());
        return encre (image.getClippedImage (legendeAuto - juce::Point<int> (768, 14)));
    };
    theme::paletteActuelle = &theme::clair;
    struct Legende
    {
        const char* nom;
        juce::Range<int> encre;
    };
    const std::vector<Legende> legendes {
        { "AUTO", encreDe (Repos, 0) },
        { "LANCE LA LECTURE", encreDe (Capture, 0) },
        { "ECOUTE", encreDe (Capture, 1) },
        { "CALCUL", encreDe (Calcul, 0) },
        { "ANNULER", encreDe (Fait, 0) },
    };
    const auto lire = [&]() -> juce::String
    {
        const auto vue = encre (capture (legendeAuto));
        for (const auto& l : legendes)
            if (std::abs (vue.getStart() - l.encre.getStart()) <= 2 && std::abs (vue.getEnd() - l.encre.getEnd()) <= 2)
                return l.nom;
        return "?";
    };
    juce::StringArray vues;
    const auto suivre = [&] (const juce::String& attendue, int delaiMs)
    {
        return attendre ([&]
        {
            const auto l = lire();
            if (l != "?" && (vues.isEmpty() || vues[vues.size() - 1] != l))
                vues.add (l);
            return l == attendue;
        }, delaiMs);
    };

    auto* seuil = hote::parametre (*instance, "seuil");
    const auto seuilAvant = seuil->getValue();
    EXPECT_TRUE (suivre ("AUTO", 5000));

    // Transport stopped: Auto waits for sound.
    cliquer (centreAuto);
    EXPECT_TRUE (suivre ("LANCE LA LECTURE", 5000)) << vues.joinIntoString (" → ");
    lecteur->lecture = true;
    EXPECT_TRUE (suivre ("ECOUTE", 5000)) << vues.joinIntoString (" → ");
    EXPECT_TRUE (suivre ("ANNULER", 40000)) << vues.joinIntoString (" → ");
    EXPECT_GT (luminance (capture ({ 768 + 180, 14 + 6, 1, 1 }).getPixelAt (0, 0)), 120.0f) << "la face turquoise";
    EXPECT_NE (seuil->getValue(), seuilAvant) << "Auto a réglé le seuil";

    cliquer (centreAuto);
    EXPECT_TRUE (suivre ("AUTO", 5000)) << vues.joinIntoString (" → ");
    EXPECT_TRUE (attendre ([&] { return seuil->getValue() == seuilAvant; }, 3000)) << "l'annulation remet le seuil";

    vues.removeString ("CALCUL"); // shown for as long as the analysis takes: possibly between two reads
    EXPECT_EQ (vues.joinIntoString (" → "), "AUTO → LANCE LA LECTURE → ECOUTE → ANNULER → AUTO");
}
