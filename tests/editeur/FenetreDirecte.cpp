// The editor built in this process on a processor of its own: layout, texts, the
// painted image probed at the layout's coordinates, the background cache, the Auto
// status line and the dark-mode follower on the test's own X server.
#include "GardePalette.h"
#include "OutilsFenetre.h"
#include "Reglage.h"
#include "ServeurX.h"

#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Interrupteur.h"
#include "editor/Selecteur.h"
#include "editor/SibilorEditor.h"
#include "commun/Nombres.h"
#include "reseau/Chef.h"
#include "theme/Palette.h"
#include "theme/Polices.h"
#include "theme/Suivi.h"
#include "commun/TexteUtf8.h"

#include "Signaux.h"
#include "parametres/ReglerValeur.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

using namespace outilsFenetre;
namespace theme = velmora::theme;

namespace
{
// Fixture that gives a test a processor prepared at 48 kHz with blocks of 512 samples and an
// editor built on it. Tests act through the processor's parameters or through the editor's
// methods, then read the child components or a snapshot. No desktop window is needed for that,
// because a snapshot paints the component tree directly.
class Fenetre : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processeur.setRateAndBufferSizeDetails (48000.0, 512);
        processeur.prepareToPlay (48000.0, 512);
        fenetre = std::make_unique<SibilorEditor> (processeur);
    }

    // The editor is destroyed before modeForce goes back to 0, so it cannot take that reset for a
    // change of mode. The reset matters because modeForce is a global, and a forced mode would
    // carry over into the next test.
    void TearDown() override
    {
        fenetre.reset();
        theme::modeForce = 0;
    }

    // The value is in the parameter's own unit (dB, Hz, percent), not in 0 to 1. The id must
    // exist, since the pointer returned for it is read without a check.
    float valeur (const char* id) { return processeur.arbre().getRawParameterValue (id)->load(); }

    // Paints the window and its children at once, without waiting for a repaint message. The image
    // has the window's size times echelle: 980 x 624 at 1, 1960 x 1248 at 2.
    juce::Image peindre (float echelle = 1.0f)
    {
        return fenetre->createComponentSnapshot (fenetre->getLocalBounds(), true, echelle);
    }

    // Tests index this list by position and so rely on its order: 0 Threshold, 1 Frequency, 2
    // Range, 3 Output, 4 Mix.
    std::vector<SibilorEditor::Bouton*> boutons() { return enfants<SibilorEditor::Bouton> (*fenetre); }
    // at() throws if the window holds no such child, so a missing control fails the test instead
    // of reading past the end.
    SibilorEditor::Selecteur& selecteur() { return *enfants<SibilorEditor::Selecteur> (*fenetre).at (0); }
    SibilorEditor::Interrupteur& interrupteur() { return *enfants<SibilorEditor::Interrupteur> (*fenetre).at (0); }

    // Declared before fenetre because members are destroyed in reverse order: the editor uses this
    // processor and must go first.
    SibilorProcessor processeur;
    std::unique_ptr<SibilorEditor> fenetre;
};

// Each control of the window with the card it lies on, named for the failure messages.
struct Place
{
    juce::String nom;
    // Borrowed from the window, which must outlive the list. Its bounds are relative to its
    // parent, so comparing them with the card supposes both are in the window's coordinates.
    juce::Component* controle;
    juce::Rectangle<int> carte;
};

TEST_F (Fenetre, HasItsFixedSizeAndEveryControlOnce)
{
    // The pixel positions and image sizes in the tests below are written for this size, so a
    // change here means changing them too.
    EXPECT_EQ (fenetre->getBounds(), juce::Rectangle<int> (0, 0, 980, 624));
    EXPECT_FALSE (fenetre->isResizable());
    EXPECT_EQ (boutons().size(), 5u);
    EXPECT_EQ (enfants<SibilorEditor::Selecteur> (*fenetre).size(), 1u);
    EXPECT_EQ (enfants<SibilorEditor::Interrupteur> (*fenetre).size(), 1u);
    EXPECT_EQ (enfants<SibilorEditor::BoutonAuto> (*fenetre).size(), 1u);
    EXPECT_EQ (enfants<SibilorEditor::Ecran> (*fenetre).size(), 1u);
}

TEST_F (Fenetre, LaysNoControlOverAnotherAndEachInsideItsCard)
{
    // Nine places in all: the knobs, the selector and the switch belong to the panel, the screen
    // to its own area, Auto to the header.
    std::vector<Place> places;
    const auto tous = boutons();
    for (size_t i = 0; i < tous.size(); ++i)
        places.push_back ({ "bouton " + juce::String ((int) i), tous[i], fenetre->panneau() });
    places.push_back ({ "sélecteur"_u8, &selecteur(), fenetre->panneau() });
    places.push_back ({ "interrupteur", &interrupteur(), fenetre->panneau() });
    places.push_back ({ "écran"_u8, enfants<SibilorEditor::Ecran> (*fenetre).at (0), fenetre->zoneDeLEcran() });
    places.push_back ({ "Auto", enfants<SibilorEditor::BoutonAuto> (*fenetre).at (0), fenetre->entete() });

    for (size_t i = 0; i < places.size(); ++i)
    {
        const auto zone = places[i].controle->getBounds();
        // An empty rectangle intersects nothing, so without this check a control never laid out
        // would pass the overlap test.
        EXPECT_FALSE (zone.isEmpty()) << places[i].nom;
        EXPECT_TRUE (places[i].carte.contains (zone))
            << places[i].nom << " " << zone.toString() << " hors de sa carte " << places[i].carte.toString();
        // Starting at i + 1 takes a pair once and never compares a control with itself: 9 places
        // make 36 pairs.
        for (size_t j = i + 1; j < places.size(); ++j)
            EXPECT_FALSE (zone.intersects (places[j].controle->getBounds())) << places[i].nom << " et " << places[j].nom;
    }

    // The cards and the status line lie in the window, none over another.
    const std::pair<const char*, juce::Rectangle<int>> cartes[] { { "en-tête", fenetre->entete() },
                                                                  { "écran", fenetre->zoneDeLEcran() },
                                                                  { "panneau", fenetre->panneau() },
                                                                  { "statut", fenetre->statut() } };
    // Same pairing as above, 6 pairs for the 4 areas. Areas that merely share an edge do not
    // intersect, so cards may touch.
    for (size_t i = 0; i < std::size (cartes); ++i)
    {
        EXPECT_TRUE (fenetre->getLocalBounds().contains (cartes[i].second)) << cartes[i].first;
        for (size_t j = i + 1; j < std::size (cartes); ++j)
            EXPECT_FALSE (cartes[i].second.intersects (cartes[j].second)) << cartes[i].first << " et " << cartes[j].first;
    }
}

TEST_F (Fenetre, CentresEachKnobSliderOnItsKnob)
{
    const auto tous = boutons();
    for (size_t i = 0; i < tous.size(); ++i)
    {
        // The Threshold knob is the large one; the knob paints its face around this centre.
        const auto& geometrie = SibilorEditor::Bouton::geometrie (i == 0);
        // In the knob's own coordinates, like the slider's bounds below. The width is halved as a
        // float, so an odd width keeps its half pixel.
        const juce::Point<float> centre { (float) tous[i]->getWidth() / 2.0f, geometrie.centreY };
        const auto curseur = tous[i]->slider().getBounds();
        EXPECT_EQ (curseur.getWidth(), curseur.getHeight()) << "bouton " << i << " : le curseur est carré";
        EXPECT_TRUE (tous[i]->getLocalBounds().contains (curseur)) << "bouton " << i;
        // The slider's rectangle has whole coordinates and can miss a fractional centre by half a
        // pixel on each axis. That is a distance of 0.5 x √2, about 0.71, which is the limit here.
        EXPECT_LE (curseur.toFloat().getCentre().getDistanceFrom (centre), 0.5f * std::sqrt (2.0f))
            << "bouton " << i << " : curseur " << curseur.toString() << ", centre " << centre.toString();
    }
}

TEST_F (Fenetre, GivesEveryControlItsFrenchHelpText)
{
    const auto tous = boutons();
    EXPECT_TRUE (tous[0]->getTooltip().startsWith ("Threshold : le seuil des « s ». Sibilor compare"_u8));
    EXPECT_TRUE (tous[0]->getTooltip().endsWith ("la même voix chantée plus fort ou plus doucement est traitée pareil."_u8));
    // Adjacent literals are joined before the suffix applies, so the single _u8 at the end
    // converts the whole text.
    EXPECT_EQ (tous[2]->getTooltip(), "Range : la réduction la plus forte, en dB. Un « s » bien au-dessus du seuil est "
                                      "baissé de Range ; un « s » à peine au-dessus, un peu moins."_u8);
    EXPECT_EQ (tous[3]->getTooltip(), "Output : le volume de sortie (pour comparer à volume égal)."_u8);
    EXPECT_EQ (tous[4]->getTooltip(), "Mix : le mélange avec le son d'origine. DRY = la voix sans Sibilor, WET = tout traité."_u8);
    EXPECT_TRUE (tous[1]->getTooltip().endsWith ("jusqu'à n'entendre presque plus que les « s »."_u8));
    EXPECT_TRUE (selecteur().getTooltip().startsWith ("Mode : SPLIT ne baisse que l'aigu"_u8));
    EXPECT_TRUE (interrupteur().getTooltip().endsWith ("Pense à l'éteindre ensuite !"_u8));
}

TEST_F (Fenetre, GivesTheNineHelpTextsInFull)
{
    const auto tous = boutons();
    struct Cas
    {
        juce::String vu;
        // Raw UTF-8 bytes. They go through velmora::utf8 at the comparison, so accents and
        // guillemets are compared as characters.
        const char* attendu;
    };
    const Cas cas[] {
        { tous[0]->getTooltip(),
          "Threshold : le seuil des « s ». Sibilor compare l'aigu à toute la voix : un « s » est presque tout dans l'aigu, une "
          "voyelle presque rien. Plus le seuil est bas, plus de « s » sont calmés. Il ne dépend pas du volume : la même voix "
          "chantée plus fort ou plus doucement est traitée pareil." },
        { tous[1]->getTooltip(),
          "Frequency : où commencent les « s ». Tout ce qui est au-dessus est surveillé (et baissé en mode Split). Allume Listen "
          "et tourne ce bouton jusqu'à n'entendre presque plus que les « s »." },
        { tous[2]->getTooltip(),
          "Range : la réduction la plus forte, en dB. Un « s » bien au-dessus du seuil est baissé de Range ; un « s » à peine "
          "au-dessus, un peu moins." },
        { tous[3]->getTooltip(), "Output : le volume de sortie (pour comparer à volume égal)." },
        { tous[4]->getTooltip(), "Mix : le mélange avec le son d'origine. DRY = la voix sans Sibilor, WET = tout traité." },
        { selecteur().getTooltip(),
          "Mode : SPLIT ne baisse que l'aigu (au-dessus de Frequency) pendant le « s » : le corps de la voix ne bouge pas "
          "(conseillé). WIDE baisse toute la voix pendant le « s », comme un compresseur très rapide." },
        { interrupteur().getTooltip(),
          "Listen : pour régler. Tu n'entends plus que la zone des « s » (au-dessus de Frequency), celle que Sibilor surveille. "
          "Pense à l'éteindre ensuite !" },
        { enfants<SibilorEditor::BoutonAuto> (*fenetre).at (0)->getTooltip(),
          "Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons d'après le son. Clique encore "
          "pour revenir aux réglages d'avant." },
        { enfants<SibilorEditor::Ecran> (*fenetre).at (0)->getTooltip(),
          "À gauche, le spectre de la voix : la zone TURQUOISE est celle des « s » (au-dessus de Frequency), et ce que Sibilor y "
          "retire en ce moment s'y creuse. À droite, les 3 dernières secondes : le niveau des « s » par rapport à la voix, la "
          "ligne du Threshold (ce qui la dépasse est baissé) et, en dessous, la réduction à chaque « s »." },
    };
    // The index in the message is the position in the table: 0 to 4 for the knobs, then selector,
    // switch, Auto and screen.
    for (size_t i = 0; i < std::size (cas); ++i)
        EXPECT_EQ (cas[i].vu, velmora::utf8 (cas[i].attendu)) << "texte d'aide " << i;
}

struct CasTexte
{
    // Position in boutons(). It must be the knob attached to the parameter named by id, or the
    // text of an untouched knob is read.
    int bouton;
    const char* id;
    // In the parameter's own unit: 6000 is in Hz although the knob shows it in kHz.
    float valeur;
    const char* texte;
};

TEST_F (Fenetre, ShowsEachKnobValueInFrench)
{
    // The texts use a decimal comma and the typographic minus sign, not the hyphen. Output puts a
    // plus before a gain above zero, while 0 has no sign. Frequency divides by a thousand, so
    // 12000 reads "12,0 kHz", and Mix drops the decimals.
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
        // Sets the value on the processor side, as a host would, so the text read next must have
        // followed the parameter and not a mouse gesture.
        essai::regler (processeur, c.id, c.valeur);
        EXPECT_EQ (tous[(size_t) c.bouton]->texteAffiche(), velmora::utf8 (c.texte)) << c.id << " = " << c.valeur;
    }
}

TEST_F (Fenetre, WritesTheEndsOfEachKnobScaleWithTheMinusSign)
{
    const struct
    {
        const char* min;
        const char* max;
    } cas[] { { "−50", "0" }, { "2k", "12k" }, { "0", "20" }, { "−12", "+12" }, { "DRY", "WET" } };
    const auto tous = boutons();
    // Must stop here on a mismatch, because the loop runs over the knobs and uses the same index
    // in cas.
    ASSERT_EQ (tous.size(), std::size (cas));
    for (size_t i = 0; i < tous.size(); ++i)
    {
        // The pair holds the low end first. Both are short labels written without a unit, unlike
        // texteAffiche().
        const auto [min, max] = tous[i]->textesBornes();
        EXPECT_EQ (min, velmora::utf8 (cas[i].min)) << "knob " << i;
        EXPECT_EQ (max, velmora::utf8 (cas[i].max)) << "knob " << i;
    }
}

TEST_F (Fenetre, SweepsFromTheTopForOutputAndFromTheStartForTheOthers)
{
    const auto tous = boutons();
    // Output runs from −12 to +12 dB, so 0 dB is the middle of its travel, where the angle is 0.
    // The origin is there too, so at 0 dB the arc from origin to value has no length.
    essai::regler (processeur, "sortie", 0.0f);
    EXPECT_NEAR (tous[3]->angleValeur(), 0.0f, 1e-4f);
    EXPECT_NEAR (tous[3]->angleOrigine(), 0.0f, 1e-4f);
    essai::regler (processeur, "sortie", -12.0f);
    EXPECT_NEAR (tous[3]->angleValeur(), SibilorEditor::Bouton::angleDebut, 1e-4f);

    // −50 dB is the low end of Threshold. Value and origin meet there, which shows that this
    // knob's arc starts at the low end and not at the top.
    essai::regler (processeur, "seuil", -50.0f);
    EXPECT_NEAR (tous[0]->angleValeur(), tous[0]->angleOrigine(), 1e-4f);
    essai::regler (processeur, "frequence", 6000.0f);
    // Turns the angle back into a share of the travel. From 2 to 12 kHz, 6 kHz would stand at
    // (6000 − 2000) / 10000 = 0.4 on a straight scale. The expected 0.6 shows that the knob
    // follows the parameter's skew.
    const auto proportion = (tous[1]->angleValeur() - SibilorEditor::Bouton::angleDebut) / SibilorEditor::Bouton::balayage;
    EXPECT_NEAR (proportion, 0.6f, 0.05f) << "la course suit la pente du paramètre";
}

TEST_F (Fenetre, PaintsTheCardsTheKnobsAndTheSelectedSegmentWhereTheLayoutPutsThem)
{
    const auto image = peindre();
    // The probes below are written for scale 1, so a picture of another width would make them land
    // on the wrong places.
    ASSERT_EQ (image.getWidth(), 980);
    EXPECT_LT (luminance (image.getPixelAt (points::fondSousLeStatut.x, points::fondSousLeStatut.y)), 60.0f);
    EXPECT_TRUE (proche (image.getPixelAt (points::cartePanneau.x, points::cartePanneau.y), theme::clair.panneauBas, 6));
    EXPECT_GT (luminance (image.getPixelAt (points::carteEcran.x, points::carteEcran.y)), 235.0f);
    EXPECT_LT (luminance (image.getPixelAt (points::centreSeuil.x, points::centreSeuil.y)), 80.0f);
    for (auto centre : points::centresPetits)
        EXPECT_LT (luminance (image.getPixelAt (centre.x, centre.y)), 80.0f) << centre.toString();

    // Mode is still at its starting value, 0, so SPLIT carries the turquoise and WIDE the plain
    // control colour. The selected segment gets a wider tolerance, 24 against 6.
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentSplit.x, points::segmentSplit.y), theme::turquoiseClair, 24));
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentWide.x, points::segmentWide.y), theme::clair.fondControle, 6));
    EXPECT_TRUE (proche (image.getPixelAt (points::lampe.x, points::lampe.y), theme::clair.voyantEteint, 6));
}

TEST_F (Fenetre, ShowsWideAndListenAtOnceWhenOpenedWithThem)
{
    // The parameters change while no editor exists. The new one gets no change notification for
    // them and must read the current values when it is built.
    fenetre.reset();
    essai::regler (processeur, "mode", 1.0f);
    essai::regler (processeur, "ecoute", 1.0f);
    fenetre = std::make_unique<SibilorEditor> (processeur);
    // Checked before any paint or tick, so the state has to be right as soon as the constructor
    // returns.
    EXPECT_EQ (selecteur().choixAffiche(), 1);
    EXPECT_TRUE (interrupteur().allume());

    const auto image = peindre();
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentWide.x, points::segmentWide.y), theme::turquoiseClair, 24));
    EXPECT_TRUE (proche (image.getPixelAt (points::segmentSplit.x, points::segmentSplit.y), theme::clair.fondControle, 6));
    EXPECT_TRUE (proche (image.getPixelAt (points::lampe.x, points::lampe.y), theme::clair.voyant, 6));
}

TEST_F (Fenetre, PaintsEveryParameterAtBothEndsOfItsRange)
{
    for (const auto* id : parametres::identifiants)
        for (const auto bout : { 0.0f, 1.0f })
        {
            // Takes the normalised value, so 0 and 1 are the two ends whatever the parameter's
            // unit. Values are not put back between rounds: the parameters already visited stay at
            // their high end while the next ones are painted.
            reglerNormalise (*processeur.arbre().getParameter (id), bout);
            const auto image = peindre();
            EXPECT_LT (luminance (image.getPixelAt (points::centreSeuil.x, points::centreSeuil.y)), 80.0f) << id << " " << bout;
        }
    // The last value set on each parameter was 1, so Output ends on its highest gain and Mix on
    // fully treated.
    EXPECT_EQ (boutons()[3]->texteAffiche(), "+12,0 dB");
    EXPECT_EQ (boutons()[4]->texteAffiche(), "100 %");
}

TEST_F (Fenetre, RendersTheBackgroundOncePerPixelSizeAndLayout)
{
    auto* fond = fenetre->fond();
    // Counts are compared with this starting point, so renders made while the editor was built
    // would not matter.
    const auto avant = fond->nombreRendus();
    peindre();
    peindre();
    // Two paints at the same scale add one render: the second one reuses the image.
    EXPECT_EQ (fond->nombreRendus(), avant + 1);
    EXPECT_EQ (fond->imageRendue().getBounds(), juce::Rectangle<int> (0, 0, 980, 624));

    peindre (2.0f);
    peindre (2.0f);
    EXPECT_EQ (fond->nombreRendus(), avant + 2);
    EXPECT_EQ (fond->imageRendue().getBounds(), juce::Rectangle<int> (0, 0, 1960, 1248)) << "la taille du JPEG";

    // Called by hand with the size unchanged. The pixel size is therefore the same as in the last
    // render, and the new layout alone must make the cached image stale.
    fenetre->resized();
    peindre (2.0f);
    EXPECT_EQ (fond->nombreRendus(), avant + 3) << "une nouvelle disposition refait le fond";
}

// The share of the opaque pixels of `motif` found unchanged in `image` with its corner
// at `coin`, at the best place within 3 pixels of it.
float partCopiee (const juce::Image& image, const juce::Image& motif, juce::Point<int> coin)
{
    // Tries the 7 x 7 offsets around coin and keeps the best share. The margin absorbs the
    // rounding of a scaled position, while the pixels themselves must be exactly equal.
    float meilleure = 0.0f;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
        {
            int opaques = 0, egaux = 0;
            for (int y = 0; y < motif.getHeight(); ++y)
                for (int x = 0; x < motif.getWidth(); ++x)
                {
                    const auto m = motif.getPixelAt (x, y);
                    // Pixels that are not fully opaque, such as a smoothed edge, blend with what
                    // lies under them and cannot be found unchanged.
                    if (m.getAlpha() < 255)
                        continue;
                    ++opaques;
                    // Beyond the image, getPixelAt gives a transparent colour. An offset that
                    // hangs over the border therefore counts mismatches and reads nothing out of
                    // bounds.
                    egaux += image.getPixelAt (coin.x + dx + x, coin.y + dy + y) == m ? 1 : 0;
                }
            // A motif with no opaque pixel scores 0, which also avoids a division by zero.
            meilleure = std::max (meilleure, opaques > 0 ? (float) egaux / (float) opaques : 0.0f);
        }
    return meilleure;
}

TEST_F (Fenetre, CopiesTheKnobBodiesAndTheBackgroundPixelForPixelOnScreensOfEveryScale)
{
    for (const auto echelle : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        const auto image = peindre (echelle);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (980.0f * echelle));

        // Below the status line the window is the background alone, as rendered.
        const auto& fond = fenetre->fond()->imageRendue();
        // The two images are compared at equal coordinates below, which has a meaning only if they
        // have the same size.
        ASSERT_EQ (fond.getBounds(), image.getBounds()) << echelle;
        int egaux = 0, total = 0;
        // Samples every third row and every second column. At scale 1 the rows go from 582 to 621,
        // so 14 rows of 490 pixels, 6860 in all. Both limits follow the scale: at 1.5 the band
        // starts at row 873 and ends before 933.
        for (auto y = juce::roundToInt (582.0f * echelle); y < juce::roundToInt (622.0f * echelle); y += 3)
            for (int x = 0; x < image.getWidth(); x += 2, ++total)
                egaux += image.getPixelAt (x, y) == fond.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (egaux, total) << "le fond est copié sans être rééchantillonné, échelle " << echelle;

        // Each knob body: the cached image at the screen's pixels, copied unchanged (only
        // the pointer is drawn over it).
        const juce::Point<int> centres[] { points::centreSeuil, points::centresPetits[0], points::centresPetits[1],
                                           points::centresPetits[2], points::centresPetits[3] };
        const auto tous = boutons();
        for (size_t i = 0; i < tous.size(); ++i)
        {
            // Read after the snapshot at this scale, since the width of the body is expected to
            // follow it.
            const auto& corps = tous[i]->corpsEnCache();
            ASSERT_TRUE (corps.isValid());
            // The body is rendered for the screen and not enlarged from scale 1: at 1.5 the large
            // one is about 168 pixels wide and a small one about 81.
            EXPECT_NEAR ((float) corps.getWidth(), (i == 0 ? 112.0f : 54.0f) * echelle, 2.0f) << "aux pixels de l'écran";
            // The corner is the scaled centre less half the body. Truncating the position and
            // halving odd sizes can move it by a pixel or so, which the search in partCopiee makes
            // up for.
            const auto coin = (centres[i].toFloat() * echelle).toInt() - juce::Point<int> (corps.getWidth() / 2, corps.getHeight() / 2);
            // The pointer covers up to a tenth of a small body; a body resampled by a
            // fraction of a pixel matches only where its shading is flat.
            EXPECT_GT (partCopiee (image, corps, coin), 0.85f) << "bouton " << i << ", échelle " << echelle;
        }
    }
}

// The regions a window's peer would repaint: all that its components invalidate.
struct RegionsSales : juce::CachedComponentImage
{
    juce::RectangleList<int> regions;
    // To be filled by the test before installing the object: invalidateAll() reports this
    // rectangle, and while it is empty a whole repaint would leave no trace.
    juce::Rectangle<int> tout;
    // Left empty because the tests paint with paintEntireComponent, which draws the component
    // itself and does not go through its cached image.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return invalidate (tout); }
    bool invalidate (const juce::Rectangle<int>& zone) override
    {
        regions.add (zone);
        // False tells the component to stop there, so the region is recorded here and not passed
        // on to a parent or a peer.
        return false;
    }
    void releaseResources() override {}
};

TEST_F (Fenetre, PaintsTheSamePixelsRegionByRegionAsAWholeRepaint)
{
    fenetre->setVisible (true); // an invisible component invalidates nothing
    // The component takes ownership in setCachedComponentImage. The raw pointer is kept only to
    // read the regions, is never deleted here, and is valid as long as the window is.
    auto* sales = new RegionsSales();
    sales->tout = fenetre->getLocalBounds();
    fenetre->setCachedComponentImage (sales);

    // The reference: the whole window painted afresh into a cleared image, in the state it has at
    // the moment of the call.
    const auto entier = [this]
    {
        juce::Image image (juce::Image::RGB, 980, 624, true);
        juce::Graphics g (image);
        fenetre->paintEntireComponent (g, true);
        return image;
    };
    auto ecran = entier(); // what the screen shows, kept up to date region by region
    // Drops what installing the object and the first paint have invalidated, since the picture
    // already shows it.
    sales->regions.clear();

    const auto voix = signaux::voix (2, 48000, 48000.0);
    int lu = 0, repeintes = 0;
    // The first 40 rounds play a voice and the last 20 play nothing, so the comparison also covers
    // what the window shows once the sound has stopped. The two changes in between touch the
    // frequency and the status text while the curves are moving.
    for (int t = 0; t < 60; ++t)
    {
        if (t < 40) // a voice, then the host stops
            jouerUnTour (processeur, voix, lu);
        if (t == 20)
            essai::regler (processeur, "frequence", 4000.0f);
        if (t == 25)
            processeur.autoReglage().changerMessage ("Auto arrêté."_u8);
        // The tick is called by hand, so a round has its refresh at a known point, between the
        // sound and the comparison.
        fenetre->rafraichir();

        // Copied and cleared before painting, so a region invalidated during the paint is kept for
        // the next round instead of being lost.
        auto regions = sales->regions;
        sales->regions.clear();
        if (! regions.isEmpty())
        {
            ++repeintes;
            juce::Graphics g (ecran);
            // Outside these regions the old pixels stay. A component that changes beyond what it
            // invalidated therefore leaves a stale pixel, which the comparison finds.
            g.reduceClipRegion (regions);
            fenetre->paintEntireComponent (g, true);
        }
        const auto attendu = entier();
        int differents = 0;
        juce::Point<int> premier;
        for (int y = 0; y < 624; ++y)
            for (int x = 0; x < 980; ++x)
                if (ecran.getPixelAt (x, y) != attendu.getPixelAt (x, y))
                    premier = differents++ == 0 ? juce::Point<int> (x, y) : premier;
        // Stops at the first bad round. Stale pixels stay in ecran, so the following rounds would
        // report the same place again.
        ASSERT_EQ (differents, 0) << "tour " << t << ", d'abord en " << premier.toString() << " dans "
                                  << regions.getBounds().toString();
    }
    // Guards against passing with nothing repainted. Only 40 rounds have sound, so more than 40
    // repaints means that some came after it stopped.
    EXPECT_GT (repeintes, 40);
}

// The same on screens of other scales, painted as the window's peer does there: each
// region cleared and clipped in the screen's pixels, the whole window scaled to them.
// A tick repaints only the rows of the spectrum its curves reach, and the history's
// picture scrolls by whole pixels where a slot is whole pixels wide.
TEST_F (Fenetre, PaintsTheSamePixelsRegionByRegionAsAWholeRepaintOnScreensOfOtherScales)
{
    fenetre->setVisible (true);
    auto* sales = new RegionsSales();
    sales->tout = fenetre->getLocalBounds();
    fenetre->setCachedComponentImage (sales);
    const auto voix = signaux::voix (2, 48000, 48000.0);

    for (const auto echelle : { 1.5f, 2.0f })
    {
        // 1470 x 936 pixels at 1.5 and 1960 x 1248 at 2.
        const auto largeur = juce::roundToInt (980.0f * echelle), hauteur = juce::roundToInt (624.0f * echelle);
        const auto peindreRegions = [&] (juce::Image& image, const juce::RectangleList<int>& regions)
        {
            juce::RectangleList<int> pixels;
            // Rounded outwards, so a pixel that is partly covered is repainted whole. At 1.5 the
            // region (1, 1, 3, 3) covers 1.5 to 6 on each axis and becomes the pixels 1 to 6, that
            // is (1, 1, 5, 5).
            for (const auto& r : regions)
                pixels.add ((r.toFloat() * echelle).getSmallestIntegerContainer());
            // The image has an alpha channel. Smoothed or translucent drawing over the old pixels
            // would build up from one repaint to the next and differ from a fresh picture.
            for (const auto& r : pixels)
                image.clear (r);
            // The clip is given in the image's pixels, before the scale is added. Clipping in
            // window units would cut at fractions of a pixel at 1.5 and leave blended borders.
            juce::LowLevelGraphicsSoftwareRenderer contexte (image, {}, pixels);
            contexte.addTransform (juce::AffineTransform::scale (echelle));
            juce::Graphics g (contexte);
            fenetre->paintEntireComponent (g, true);
        };
        juce::Image ecran (juce::Image::ARGB, largeur, hauteur, true);
        peindreRegions (ecran, juce::RectangleList<int> (fenetre->getLocalBounds()));
        sales->regions.clear();

        int lu = 0;
        for (int t = 0; t < 50; ++t)
        {
            if (t < 35) // a voice, then the host stops
                jouerUnTour (processeur, voix, lu);
            if (t == 20)
                essai::regler (processeur, "frequence", 4000.0f);
            fenetre->rafraichir();
            const auto regions = sales->regions;
            sales->regions.clear();
            if (! regions.isEmpty())
                peindreRegions (ecran, regions);

            // Painted by the same function, with the whole window as its one region. The way of
            // drawing is thus identical, and a difference can come only from the choice of
            // regions.
            juce::Image attendu (juce::Image::ARGB, largeur, hauteur, true);
            peindreRegions (attendu, juce::RectangleList<int> (fenetre->getLocalBounds()));
            sales->regions.clear();
            int differents = 0;
            juce::Point<int> premier;
            for (int y = 0; y < hauteur; ++y)
                for (int x = 0; x < largeur; ++x)
                    if (ecran.getPixelAt (x, y) != attendu.getPixelAt (x, y))
                        premier = differents++ == 0 ? juce::Point<int> (x, y) : premier;
            ASSERT_EQ (differents, 0) << "échelle " << echelle << ", tour " << t << ", d'abord en " << premier.toString();
        }
    }
}

TEST_F (Fenetre, BakesTheCardShadowsIntoTheBackground)
{
    // The background image read next is the one rendered by a paint, so a snapshot has to come
    // first.
    peindre();
    const auto& fond = fenetre->fond()->imageRendue();
    // Just under the panel card, the shadow darkens the picture compared with far below it.
    const auto sousCarte = luminance (fond.getPixelAt (490, 560));
    const auto loin = luminance (fond.getPixelAt (490, 615));
    EXPECT_LT (sousCarte, loin + 1.0f);
}

TEST_F (Fenetre, FillsTheWindowWithTheDarkGroundWhenTheDarkPaletteIsInUse)
{
    // The palette changes after SetUp has built the editor and before its first snapshot, so the
    // colours must be looked up when painting.
    const essai::GardePalette garde (&theme::sombre);
    const auto image = peindre();
    EXPECT_TRUE (proche (image.getPixelAt (points::fondSousLeStatut.x, points::fondSousLeStatut.y), theme::sombre.fond, 2));
    EXPECT_TRUE (proche (image.getPixelAt (points::cartePanneau.x, points::cartePanneau.y), theme::sombre.panneauBas, 6));
}

TEST_F (Fenetre, WritesAFailedAutoInAmberAndOtherAutoTextsAfterTheAccentPrefix)
{
    const auto statut = fenetre->statut();
    // Both colours come from the dark palette although the window is in the light one: the status
    // line lies on the dark ground around the cards.
    const auto ambre = theme::sombre.ambre;
    const auto accent = theme::sombre.accent;

    // The tick takes Auto's text at once: under a sanitizer a whole-window snapshot takes
    // seconds, and the waits below would leave the timer few chances to run.
    processeur.autoReglage().echouer ("essai");
    fenetre->rafraichir();
    // Counts the pixels of the status line within 40 of the amber. Asking for more than 20 needs
    // real text, not a stray smoothed edge.
    ASSERT_TRUE (attendre ([&] { return compter (peindre(), statut, ambre, 40) > 20; }));
    EXPECT_EQ (compter (peindre(), statut, accent, 40), 0) << "pas de préfixe AUTO en cas d'échec";

    // The state goes back to Repos along with the new text, so the line is no longer drawn as a
    // failure and takes its prefix again.
    processeur.autoReglage().etat = velmora::autoreglage::Repos;
    processeur.autoReglage().changerMessage ("Auto arrêté."_u8);
    fenetre->rafraichir();
    ASSERT_TRUE (attendre ([&] { return compter (peindre(), statut, accent, 40) > 20; }));
    EXPECT_EQ (compter (peindre(), statut, ambre, 40), 0);
}

// The columns of the status line where something is written over the background.
juce::Range<int> encreStatut (const juce::Image& image, const juce::Image& fond, juce::Rectangle<int> zone, juce::Range<int> colonnes)
{
    // −1 stands for no ink yet. Columns are scanned from left to right, so debut is set once, at
    // the first inked column, and fin moves on with each later one.
    int debut = -1, fin = -1;
    for (int x = colonnes.getStart(); x < colonnes.getEnd(); ++x)
        for (int y = zone.getY(); y < zone.getBottom(); ++y)
            if (ecart (image.getPixelAt (x, y), fond.getPixelAt (x, y)) > 40)
            {
                debut = debut < 0 ? x : debut;
                // The end is exclusive, and gaps between letters are part of the span: ink in
                // columns 900 and 977 gives 900 to 978, a length of 78.
                fin = x + 1;
                // One differing pixel is enough for a column. This leaves the loop over the rows,
                // and the next column follows.
                break;
            }
    // An empty range when nothing is written, so the length is 0 and no −1 gets out.
    return debut < 0 ? juce::Range<int>() : juce::Range<int> (debut, fin);
}

TEST_F (Fenetre, ShowsTheAutoTextOnTheClickItselfBetweenTheBoldPrefixAndTheLatencyAtTheRightEdge)
{
    const auto statut = fenetre->statut();
    auto& bouton = *enfants<SibilorEditor::BoutonAuto> (*fenetre).at (0);
    // The handler is called directly with a point in the button's own coordinates. No message loop
    // runs between the clicks and the snapshot below.
    bouton.mouseUp (relache (bouton, 98.0f, 16.0f)); // starts listening: no text yet
    bouton.mouseUp (relache (bouton, 98.0f, 16.0f)); // stops it: "Auto arrêté."
    ASSERT_EQ (processeur.autoReglage().lireMessage(), "Auto arrêté."_u8);

    // No tick has run since the click: the text is there all the same.
    auto image = peindre();
    // Taken after the snapshot at the same scale, so the two pictures line up pixel for pixel and
    // a difference is something drawn over the background.
    const auto& fond = fenetre->fond()->imageRendue();
    const auto droite = statut.getRight();
    const auto policeStatut = theme::police (11.0f);
    const auto latence = "latence " + texteDecimal (1.5) + " ms";
    const auto largeurLatence = policeStatut.getStringWidthFloat (latence);

    const auto aDroite = encreStatut (image, fond, statut, { droite - 300, droite });
    EXPECT_GE (aDroite.getEnd(), droite - 3) << "la latence finit au bord droit";
    // Ink starting where the latency alone would start rules out a link suffix, which would push
    // the start further left.
    EXPECT_NEAR ((float) aDroite.getStart(), (float) droite - largeurLatence, 3.0f) << "et ne porte que la latence";

    const auto prefixe = encreStatut (image, fond, statut, { statut.getX(), statut.getX() + 40 });
    EXPECT_LE (prefixe.getStart(), statut.getX() + 2) << "le préfixe commence la ligne";
    EXPECT_GT (compter (image, statut.withWidth (40), theme::sombre.accent, 40), 10) << "AUTO en couleur d'accent";

    // The text after the prefix is as wide as in bold, not as in plain.
    const auto policePrefixe = theme::policeTitre (10.5f);
    // The prefix width includes its two spaces. Two more pixels keep the last smoothed edge of the
    // prefix out of the measure, and the 8 pixels on the right do the same for the latency.
    const auto debutTexte = statut.getX() + juce::roundToInt (policePrefixe.getStringWidthFloat ("AUTO  ")) + 2;
    const auto texte = encreStatut (image, fond, statut, { debutTexte, droite - (int) largeurLatence - 8 });
    const auto gras = theme::police (11.5f, juce::Font::bold).getStringWidthFloat ("Auto arrêté."_u8);
    const auto maigre = theme::police (11.5f).getStringWidthFloat ("Auto arrêté."_u8);
    // The next check asks which of the two widths is nearer to the one measured, and could not
    // decide if bold and plain were about as wide.
    ASSERT_GT (gras, maigre + 2.0f);
    EXPECT_LT (std::abs ((float) texte.getLength() - gras), std::abs ((float) texte.getLength() - maigre))
        << texte.getLength() << " : gras " << gras << ", maigre " << maigre;

    // Linked to a leader: the suffix joins the latency at the right edge.
    const auto* port = std::getenv ("VELMORA_PORT_ESSAI");
    // Skipping returns from the test here. The checks above have run by then, and only the linked
    // part needs a port.
    if (port == nullptr)
        GTEST_SKIP() << "pas de port de lien d'essai";
    velmora::reseau::Chef chef;
    ASSERT_TRUE (chef.demarrer (std::atoi (port)));
    ASSERT_TRUE (attendre ([this] { return processeur.lien().estRelie(); }, 15000));
    // Leaves the window time to take the new link state before it is painted.
    pomper (100);
    image = peindre();
    const auto avecSuffixe = policeStatut.getStringWidthFloat (latence + " · relié à Corvanta"_u8);
    // The searched strip is 400 pixels wide instead of 300, because the suffix makes the text
    // longer.
    const auto relie = encreStatut (image, fond, statut, { droite - 400, droite });
    EXPECT_GE (relie.getEnd(), droite - 3);
    EXPECT_NEAR ((float) relie.getStart(), (float) droite - avecSuffixe, 3.0f);
    chef.arreter();
}

TEST_F (Fenetre, AppliesTheThemeAgainWhenTheDesktopTurnsDarkEvenWithATooltipShowing)
{
    if (! serveurX::themeModifiable())
        GTEST_SKIP() << "le thème du bureau n'est modifiable que sur le Xvfb du test";

    // Counted before the window joins the desktop, so the same number must come back once the
    // editor and its tooltip are gone.
    const auto composantsAvant = juce::Desktop::getInstance().getNumComponents();
    fenetre->addToDesktop (0);
    fenetre->setVisible (true);
    auto* infobulle = enfants<juce::TooltipWindow> (*fenetre).at (0);
    infobulle->displayTip (fenetre->getScreenPosition() + juce::Point<int> (200, 420), boutons()[0]->getTooltip());
    ASSERT_TRUE (attendre ([&] { return infobulle->isVisible(); }));

    // The dark palette serves as a marker. Applying the theme puts the light one in use here, even
    // though the desktop turns dark, so the change of pointer shows that the theme was applied
    // again.
    const essai::GardePalette garde (&theme::sombre);
    serveurX::publierTheme ("Adwaita-dark");
    EXPECT_TRUE (attendre ([] { return theme::paletteActuelle == &theme::clair; })) << "par la notification du bureau";
    EXPECT_TRUE (juce::Desktop::getInstance().isDarkModeActive());

    fenetre.reset();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), composantsAvant);
    // The marker is set again with no editor left. A listener that had outlived the window would
    // replace it during the pumping below.
    theme::paletteActuelle = &theme::sombre;
    serveurX::publierTheme ("Adwaita");
    pomper (200);
    EXPECT_EQ (theme::paletteActuelle, &theme::sombre) << "plus personne n'écoute le bureau";
}

TEST_F (Fenetre, PollsTheDarkModeOnceASecondWhenNoNotificationComes)
{
    const essai::GardePalette garde (&theme::sombre);
    // Chooses the value opposite to the current mode, so there is a change to find. It is a plain
    // variable: no desktop notification goes with it, and only polling can see it.
    theme::modeForce = theme::estSombre() ? 1 : 2;
    EXPECT_TRUE (attendre ([] { return theme::paletteActuelle == &theme::clair; }, 10000));
    // Lets the ticks that belong to this change finish before the marker is put back.
    pomper (SibilorEditor::periodeMs * 3);
    theme::paletteActuelle = &theme::sombre;
    // Ten more periods with the mode unchanged: applying the theme on each poll, and not on a
    // change, would replace the marker.
    pomper (SibilorEditor::periodeMs * 10);
    EXPECT_EQ (theme::paletteActuelle, &theme::sombre) << "une seule application par changement";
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
        // A skip in SetUp also skips the test body, while TearDown still runs and destroys the
        // editor.
        if (! serveurX::disponible())
            GTEST_SKIP() << "pas de serveur X";
        // The window is placed at a fixed point without a title bar (style flags 0), so a point of
        // the window is found on the screen by adding origine.
        fenetre->setTopLeftPosition (origine);
        fenetre->addToDesktop (0);
        fenetre->setVisible (true);
        // Showing a window takes a few exchanges with the server, and a pointer moved before the
        // peer exists would reach nothing.
        ASSERT_TRUE (attendre ([this] { return fenetre->isShowing() && fenetre->getPeer() != nullptr; }));
        pomper (100);
    }

    // Takes a point in the window's coordinates: (5, 600) goes to (45, 630) on the screen. The
    // pumping afterwards lets the window receive the move before the test goes on.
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
    // Back over WIDE first, so that leaving the selector has a highlight to clear. From the title
    // row the value would already be −1.
    aller (points::segmentWide);
    EXPECT_TRUE (attendre ([this] { return selecteur().survol() == 1; }, 2000));
    aller ({ 5, 600 });
    EXPECT_TRUE (attendre ([this] { return selecteur().survol() == -1; }, 2000)) << "quitter le sélecteur efface le survol";
}

TEST_F (FenetreAffichee, ShowsAKnobHelpTextWhenThePointerRestsOnIt)
{
    auto* infobulle = enfants<juce::TooltipWindow> (*fenetre).at (0);
    // The slider covers the middle of the knob and is what the pointer really rests on, so it must
    // carry the knob's text itself.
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
    // The middle of the narrowed selector, 6 pixels from its left edge: the point (378, 510) of
    // the window.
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
    // A move of 75 pixels upwards with the button held. It would turn the knob if the press on the
    // title had been taken as the start of a drag.
    aller ({ 153, 250 });
    serveurX::relacher();
    pomper (100);
    EXPECT_EQ (valeur ("seuil"), avant);
}
} // namespace

namespace
{
// Gestures the window sends the host, per parameter index.
struct Gestes : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++debuts; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++fins; }
    // Totals over all the parameters, as the callbacks ignore the index. Equal totals mean that as
    // many gestures were ended as begun.
    int debuts = 0, fins = 0;
};

// Holds the Control key for as long as it lives.
struct ControleEnfonce
{
    ControleEnfonce() { serveurX::controle (true); }
    // The key is held on the server and not in the test. Left down, it would turn the next drags
    // into fine ones, so releasing it is tied to the end of the scope.
    ~ControleEnfonce() { serveurX::controle (false); }
};

TEST_F (FenetreAffichee, ReturnsEachOfTheFiveKnobsToItsDefaultOnADoubleClick)
{
    struct Cas
    {
        const char* id;
        juce::Point<int> centre;
        // Both in the parameter's own unit. They must differ, or the value would be right before
        // the double-click.
        float ailleurs, parDefaut;
    };
    const Cas cas[] { { "seuil", points::centreSeuil, -40.0f, -20.0f },
                      { "frequence", points::centresPetits[0], 3000.0f, 6000.0f },
                      { "plage", points::centresPetits[1], 15.0f, 8.0f },
                      { "sortie", points::centresPetits[2], 6.0f, 0.0f },
                      { "mix", points::centresPetits[3], 50.0f, 100.0f } };
    for (const auto& c : cas)
    {
        essai::regler (processeur, c.id, c.ailleurs);
        aller (c.centre);
        // Back to back, so that the server's times make a double-click however slow the build.
        for (int i = 0; i < 2; ++i)
        {
            serveurX::appuyer();
            serveurX::relacher();
        }
        // The tolerance follows the size of the default, with 0.001 as its floor: 6 Hz for
        // Frequency at 6000, 0.001 dB for Output, whose default is 0.
        EXPECT_TRUE (attendre ([&] { return std::abs (valeur (c.id) - c.parDefaut) < 1e-3f * std::max (1.0f, std::abs (c.parDefaut)); }, 3000))
            << c.id << " : " << valeur (c.id);
        pomper (500); // the next knob's first press must not make a double-click with this one
    }
}

TEST_F (FenetreAffichee, TurnsASmallKnobByDraggingAndFinelyWhileControlIsHeld)
{
    auto* plage = processeur.arbre().getParameter ("plage");
    // 48 pixels up in steps of 8; the small knobs sweep their range over 240.
    const auto glisser = [&] (bool fin)
    {
        essai::regler (processeur, "plage", 8.0f);
        pomper (50);
        // Normalised, so the result of the function is a share of the travel and can be compared
        // with a number of pixels.
        const auto avant = plage->getValue();
        aller (points::centresPetits[1]);
        // Empty for a normal drag. A pointer lets the key go down on condition and come up at a
        // chosen moment, after the mouse button.
        std::unique_ptr<ControleEnfonce> controle;
        if (fin)
            controle = std::make_unique<ControleEnfonce>();
        pomper (40);
        serveurX::appuyer();
        pomper (40);
        // Six small moves, with the events handled in between, reach the slider as a real drag
        // does and not as one jump.
        for (int pas = 0; pas < 6; ++pas)
        {
            serveurX::deplacerDe (0, -8);
            pomper (40);
        }
        serveurX::relacher();
        pomper (100);
        controle.reset();
        pomper (100);
        return plage->getValue() - avant;
    };

    const auto normal = glisser (false);
    // 48 pixels out of 240 are 0.2 of the range, give or take 0.04.
    EXPECT_NEAR (normal, 48.0f / 240.0f, 0.04f);
    const auto fin = glisser (true);
    EXPECT_GT (fin, 0.0f) << "Control + glisser bouge encore le bouton";
    // Less than a quarter of the normal drag for the same 48 pixels, so about 0.05 of the range at
    // most.
    EXPECT_LT (fin, normal / 4.0f) << "mais bien plus finement : " << fin << " contre " << normal;
}

TEST_F (FenetreAffichee, TurnsAKnobWithTheMouseWheelAsHostGestures)
{
    Gestes gestes;
    processeur.addListener (&gestes);
    essai::regler (processeur, "plage", 8.0f);
    aller (points::centresPetits[1]);
    serveurX::molette (2);
    // A failed expectation does not leave the test here, which matters because the listener lives
    // on the stack and must reach its removal below.
    EXPECT_TRUE (attendre ([&] { return valeur ("plage") > 8.0f; }, 3000)) << "la molette vers le haut monte";
    pomper (100);
    // Taken once the upward notches have been handled, so that a late one cannot be mistaken for
    // the result of turning down.
    const auto monte = valeur ("plage");
    serveurX::molette (-4);
    EXPECT_TRUE (attendre ([&] { return valeur ("plage") < monte; }, 3000)) << "vers le bas, elle descend";
    pomper (100);
    // Before gestes goes out of scope, since the processor keeps only a pointer to it.
    processeur.removeListener (&gestes);
    EXPECT_GT (gestes.debuts, 0);
    EXPECT_EQ (gestes.debuts, gestes.fins) << "chaque geste commencé est fini";
}

TEST_F (FenetreAffichee, TogglesListenWhenAPressOnTheTitleIsReleasedInsideTheBox)
{
    aller (points::titreEcoute);
    serveurX::appuyer();
    pomper (40);
    // The pointer moves with the button still down. The press was on the title and the release is
    // in the box, so the toggle can only come from the place of release.
    aller (points::boiteEcoute);
    serveurX::relacher();
    EXPECT_TRUE (attendre ([this] { return valeur ("ecoute") == 1.0f; }, 2000)) << "seul le point de relâchement compte";
    EXPECT_TRUE (interrupteur().allume());
}

TEST_F (FenetreAffichee, DoesNothingOnAClickOnTheSelectorTitleOrMargins)
{
    essai::regler (processeur, "mode", 1.0f); // a gesture of its own, before the clicks are counted
    Gestes gestes;
    processeur.addListener (&gestes);
    const juce::Point<int> endroits[] { { 520, 478 },  // the title MODE
                                        { 374, 502 },  // the left margin, beside SPLIT
                                        { 670, 502 },  // the right margin, beside WIDE
                                        { 450, 536 },  // the subtitle of SPLIT, under the track
                                        { 390, 491 } }; // between the title and the track, over SPLIT
    for (const auto p : endroits)
    {
        aller (p);
        serveurX::appuyer();
        pomper (40);
        serveurX::relacher();
        pomper (120);
        // Mode is at 1, so a click taken for SPLIT shows here as 0. One taken for WIDE would leave
        // the value as it is and shows only in the count of gestures below.
        EXPECT_EQ (valeur ("mode"), 1.0f) << p.toString();
    }
    // Removed before the last click, which does change the mode and is not to be counted.
    processeur.removeListener (&gestes);
    EXPECT_EQ (gestes.debuts, 0);

    aller (points::segmentSplit); // the fixture itself still works
    serveurX::appuyer();
    pomper (40);
    serveurX::relacher();
    EXPECT_TRUE (attendre ([this] { return valeur ("mode") == 0.0f; }, 2000));
}
} // namespace
