/*
 * Builds the plug-in window's controls on the processor's parameter tree, lays them out and paints
 * what lies around them. The constructor creates every child before setSize(), whose resized()
 * call places them. A timer tick then runs rafraichir(), which refreshes the display and the Auto
 * button and compares the link state and Auto's message with the last ones seen, so that the
 * status line is repainted only on a change. The header and the panel reach the screen through
 * fondCache, while the status line is drawn live in paint().
 */
#include "editor/SibilorEditor.h"

#include "editor/Bouton.h"
#include "editor/BoutonAuto.h"
#include "editor/Ecran.h"
#include "editor/Interrupteur.h"
#include "editor/Selecteur.h"
#include "RessourcesSibilor.h"
#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"
#include "dsp/Plages.h"
#include "theme/Logo.h"
#include "theme/Palette.h"
#include "theme/Polices.h"

namespace theme = velmora::theme;

namespace
{
// The help texts, shown as tooltips.
namespace aide
{
// The compiler joins the adjacent pieces of each help text as they stand, so a piece that ends
// between two words must keep its trailing space.
const char* const seuil =
    "Threshold : le seuil des « s ». Sibilor compare l'aigu à toute la voix : un « s » est presque tout "
    "dans l'aigu, une voyelle presque rien. Plus le seuil est bas, plus de « s » sont calmés. Il ne dépend "
    "pas du volume : la même voix chantée plus fort ou plus doucement est traitée pareil.";
const char* const frequence =
    "Frequency : où commencent les « s ». Tout ce qui est au-dessus est surveillé (et baissé en mode Split). "
    "Allume Listen et tourne ce bouton jusqu'à n'entendre presque plus que les « s ».";
const char* const plage =
    "Range : la réduction la plus forte, en dB. Un « s » bien au-dessus du seuil est baissé de Range ; "
    "un « s » à peine au-dessus, un peu moins.";
const char* const sortie = "Output : le volume de sortie (pour comparer à volume égal).";
const char* const mix = "Mix : le mélange avec le son d'origine. DRY = la voix sans Sibilor, WET = tout traité.";
const char* const mode =
    "Mode : SPLIT ne baisse que l'aigu (au-dessus de Frequency) pendant le « s » : le corps de la voix ne "
    "bouge pas (conseillé). WIDE baisse toute la voix pendant le « s », comme un compresseur très rapide.";
const char* const ecoute =
    "Listen : pour régler. Tu n'entends plus que la zone des « s » (au-dessus de Frequency), celle que "
    "Sibilor surveille. Pense à l'éteindre ensuite !";
// The 6 seconds are plain text here: a different listening time has to be changed in this sentence
// by hand.
const char* const autoReglage =
    "Auto : lance la lecture et clique. Il écoute ta piste 6 secondes, puis règle les boutons d'après le "
    "son. Clique encore pour revenir aux réglages d'avant.";
} // namespace aide

juce::String decibels (juce::String texte)
{
    return texte + " dB";
}

// The ends of a knob's scale are its row's bounds, written short: "−50", "+12", "2k".
juce::String kiloHertz (float hertz)
{
    return texteNombre (hertz / 1000.0) + "k";
}

// The dark image behind the header and the status line wants the dark palette's
// light texts, whatever the controls use.
// The corner radius of the display's and the panel's cards.
constexpr int rayonCartes = 10;

// The palettes are compared by address: the dark one replaces theme::clair only while
// paletteActuelle points at that very object, and another palette is returned as it is.
const theme::Palette& paletteEntete()
{
    return theme::paletteActuelle == &theme::clair ? theme::sombre : *theme::paletteActuelle;
}
} // namespace

SibilorEditor::SibilorEditor (SibilorProcessor& p)
    : AudioProcessorEditor (p),
      processeur (p),
      suivi ([this] (bool) { appliquerTheme(); })
{
    ecran = std::make_unique<Ecran> (processeur);
    addAndMakeVisible (*ecran);

    auto& arbre = processeur.arbre();
    // The ends of the scales come from the same plages rows as the parameter ids, so a changed
    // range shows up here by itself. The lambdas format the current value: −12.34 reads "−12,3 dB"
    // on this knob.
    boutonSeuil = std::make_unique<Bouton> (arbre, plages::seuil.id, "THRESHOLD", true, 0,
                                            [] (double v) { return decibels (texteSigne (v)); },
                                            texteNombreSigne (plages::seuil.min), texteNombreSigne (plages::seuil.max),
                                            "plus bas : plus de « s » calmés");
    boutonFrequence = std::make_unique<Bouton> (arbre, plages::frequence.id, "FREQUENCY", false, 0,
                                                [] (double v) { return texteFrequence (v); },
                                                kiloHertz (plages::frequence.min), kiloHertz (plages::frequence.max), nullptr);
    boutonPlage = std::make_unique<Bouton> (arbre, plages::plage.id, "RANGE", false, 0,
                                            [] (double v) { return decibels (texteDecimal (v)); },
                                            texteNombre (plages::plage.min), texteNombre (plages::plage.max), nullptr);
    boutonSortie = std::make_unique<Bouton> (arbre, plages::sortie.id, "OUTPUT", false, 1,
                                             [] (double v) { return decibels (texteSigne (v)); },
                                             texteNombreSigne (plages::sortie.min), texteNombreSigne (plages::sortie.max), nullptr);
    boutonMix = std::make_unique<Bouton> (arbre, plages::mix.id, "MIX", false, 0,
                                          [] (double v) { return textePourcent (v); }, "DRY", "WET", nullptr);

    const std::pair<Bouton*, const char*> boutons[] {
        { boutonSeuil.get(), aide::seuil },         { boutonFrequence.get(), aide::frequence },
        { boutonPlage.get(), aide::plage },         { boutonSortie.get(), aide::sortie },
        { boutonMix.get(), aide::mix },
    };
    for (auto [bouton, texte] : boutons)
        bouton->setTooltip (velmora::utf8 (texte));
    for (auto [bouton, texte] : boutons)
        addAndMakeVisible (*bouton);

    selecteurMode = std::make_unique<Selecteur> (arbre);
    selecteurMode->setTooltip (velmora::utf8 (aide::mode));
    interrupteurEcoute = std::make_unique<Interrupteur> (arbre);
    interrupteurEcoute->setTooltip (velmora::utf8 (aide::ecoute));
    addAndMakeVisible (*selecteurMode);
    addAndMakeVisible (*interrupteurEcoute);

    boutonAuto = std::make_unique<BoutonAuto> (processeur);
    boutonAuto->setTooltip (velmora::utf8 (aide::autoReglage));
    // The click has just changed Auto's text: it is taken now, not at the next tick, so
    // that the status line answers the click itself.
    boutonAuto->apresClic = [this]
    {
        // This call repaints only when the text differs. The repaint after it is unconditional,
        // because the line's colour and prefix also depend on Auto's state, which can change under
        // the same text.
        suivreMessageAuto();
        repaint (zoneStatut);
    };
    addAndMakeVisible (*boutonAuto);

    // Must exist before setSize(), since resized() hands it the cards. decor is only stored here;
    // when it runs, it reads the zones and the Threshold knob's bounds that resized() has set.
    fondCache = std::make_unique<theme::FondCache> (ressources::fond_jpg, (size_t) ressources::fond_jpgSize);
    // The header and the panel card change only with the layout and the palette, like
    // the background: they are baked into it rather than drawn on every paint.
    fondCache->decor = [this] (juce::Graphics& g)
    {
        dessinerEntete (g);
        dessinerPanneau (g);
    };

    // The new size makes resized() run at once, and it dereferences all the controls and
    // fondCache: create any new child above this line. The timer's tick uses ecran and boutonAuto
    // without a null check too.
    setSize (largeur, hauteur);
    appliquerTheme();
    startTimer (periodeMs);
}

SibilorEditor::~SibilorEditor()
{
    // The Timer base is destroyed after the members its tick uses, so the ticks are ended first.
    stopTimer();
    // The tooltip window must forget its look-and-feel before either goes.
    infobulles.setLookAndFeel (nullptr);
}

void SibilorEditor::resized()
{
    const auto w = getWidth();
    zoneEntete = { 16, 12, w - 32, 36 };
    zoneEcran = { 16, 56, w - 32, 236 };
    zonePanneau = { 16, 302, w - 32, 252 };
    zoneStatut = { 22, 560, w - 44, 18 };

    if (ecran == nullptr)
        return;

    boutonAuto->setBounds (zoneEntete.getRight() - 196, zoneEntete.getY() + zoneEntete.getHeight() / 2 - 16, 196, 32);
    ecran->setBounds (zoneEcran);
    // These offsets go with the rules drawn in dessinerPanneau(). The Threshold knob ends at x 266
    // and the first small knob starts at 316, on either side of the vertical rule at 292; the
    // small knobs end at y 444 and the lower row starts at 472, around the horizontal rule at 458.
    boutonSeuil->setBounds (zonePanneau.getX() + 24, zonePanneau.getY() + 10, 226, 236);
    Bouton* petits[] { boutonFrequence.get(), boutonPlage.get(), boutonSortie.get(), boutonMix.get() };
    for (int i = 0; i < 4; ++i)
        petits[i]->setBounds (zonePanneau.getX() + 300 + 156 * i, zonePanneau.getY() + 14, 156, 128);
    selecteurMode->setBounds (zonePanneau.getX() + 356, zonePanneau.getY() + 170, 300, 72);
    interrupteurEcoute->setBounds (zonePanneau.getX() + 700, zonePanneau.getY() + 170, 164, 72);

    const auto carte = [] (juce::Rectangle<int> r, float rayon)
    {
        const auto f = r.toFloat();
        return theme::FondCache::Carte { f.getX(), f.getY(), f.getWidth(), f.getHeight(), rayon };
    };
    // Reads the Auto button's bounds, so it has to come after that button's setBounds().
    fondCache->poserCartes ({ carte (zoneEcran, (float) rayonCartes), carte (zonePanneau, (float) rayonCartes),
                              carte (boutonAuto->getBounds(), 7.0f) });
}

void SibilorEditor::appliquerTheme()
{
    // The pointer is shared by all the drawing code that reads it. suivi's callback ignores its
    // argument and lands here, so the controls get the light palette whatever the system's mode,
    // and paletteEntete() answers with the dark one.
    theme::paletteActuelle = &theme::clair;
    apparenceInfobulles.setColour (juce::TooltipWindow::backgroundColourId, theme::clair.fondControle);
    apparenceInfobulles.setColour (juce::TooltipWindow::textColourId, theme::clair.texte);
    apparenceInfobulles.setColour (juce::TooltipWindow::outlineColourId, theme::clair.bordure);
    if (&infobulles.getLookAndFeel() != &apparenceInfobulles)
        infobulles.setLookAndFeel (&apparenceInfobulles);
    repaint();
}

void SibilorEditor::timerCallback()
{
    rafraichir();
}

void SibilorEditor::rafraichir()
{
    // Auto's message is read after the button's own refresh, so a text changed by that refresh is
    // shown in the same tick.
    sonderModeSombre();
    suivreLiaison();
    ecran->rafraichir();
    boutonAuto->rafraichir();
    suivreMessageAuto();
}

// Probes on every 30th tick only: 30 × 33 ms, about once a second.
void SibilorEditor::sonderModeSombre()
{
    // The desktop's notification does not reach every system; a slow poll backs it up.
    if (++compteurTicks < ticksEntreSondages)
        return;
    compteurTicks = 0;
    suivi.signaler (theme::estSombre());
}

void SibilorEditor::suivreLiaison()
{
    // relieAffiche serves only to detect a change; dessinerStatut() asks the link again when it
    // paints. It starts false, so a link already up when the window opens triggers a repaint on
    // the first tick.
    const auto relie = processeur.lien().estRelie();
    if (relie == relieAffiche)
        return;
    relieAffiche = relie;
    repaint (zoneStatut);
}

void SibilorEditor::suivreMessageAuto()
{
    // JUCE strings share their buffer when copied, so equal pointers settle the usual case without
    // reading the text. The characters are compared only when the buffers differ.
    const auto copie = processeur.autoReglage().lireMessage();
    if (copie.getCharPointer() == messageAuto.getCharPointer() || copie == messageAuto)
        return;
    messageAuto = copie;
    repaint (zoneStatut);
}

float SibilorEditor::latenceMs() const
{
    // The rate can still be 0 before the host has prepared the processor; the fixed value then
    // avoids a division by zero. Otherwise 72 samples at 48 kHz, for example, give 1.5 ms.
    const auto frequence = processeur.getSampleRate();
    if (frequence <= 0.0)
        return 1.5f;
    return (float) (processeur.getLatencySamples() * 1000.0 / frequence);
}

// With the display at { 16, 56, 948, 236 }, the early return needs a clip inside { 26, 66, 928,
// 216 }. The clip's bounding box is tested, so a repaint that also takes in the status line goes
// through the full path.
void SibilorEditor::paint (juce::Graphics& g)
{
    // While a voice flows, the display repaints its panels on every tick: there the
    // display's opaque face covers everything, and copying the background under it
    // would be lost work. Its rounded corners, within the corner radius of its edges,
    // do show the background.
    if (zoneEcran.reduced (rayonCartes).contains (g.getClipBounds()))
        return;
    // On a false return the header and the panel are drawn directly, by the same two methods as
    // decor, so both must work in either setting.
    if (! fondCache->dessiner (g, getWidth(), getHeight()))
    {
        dessinerEntete (g);
        dessinerPanneau (g);
    }
    // Laying out the status line costs even where nothing of it is painted.
    if (g.clipRegionIntersects (zoneStatut))
        dessinerStatut (g);
}

void SibilorEditor::dessinerEntete (juce::Graphics& g)
{
    const auto& ph = paletteEntete();
    // Half the zone's height puts the logo's anchor at y 30, the line on which the Auto button is
    // centred as well.
    const juce::Point<float> ancre { (float) zoneEntete.getX(), (float) (zoneEntete.getY() + zoneEntete.getHeight() / 2) };
    theme::dessinerLogo (g, ancre, 15.0f, ph.logoTexte, 1.0f, ph.logoDebut, ph.logoFin);

    g.setColour (ph.texteDiscret);
    g.setFont (theme::police (12.0f));
    g.drawText (velmora::utf8 ("le de-esser : calme les « s » qui sifflent, sans assourdir la voix"),
                juce::Rectangle<int> (zoneEntete.getX() + 143, zoneEntete.getY(), juce::jmax (0, zoneEntete.getWidth() - 143),
                                      zoneEntete.getHeight()),
                juce::Justification::centredLeft, false);
}

void SibilorEditor::dessinerPanneau (juce::Graphics& g)
{
    const auto& p = *theme::paletteActuelle;
    const auto [x, y, w, h] = std::tuple { zonePanneau.getX(), zonePanneau.getY(), zonePanneau.getWidth(), zonePanneau.getHeight() };
    const auto carte = zonePanneau.toFloat();

    // The 10.0f radius of this fill and of the border below matches rayonCartes, which shapes the
    // card given to fondCache: change them together.
    g.setGradientFill (juce::ColourGradient (p.panneauHaut, 0.0f, (float) y, p.panneauBas, 0.0f, (float) (y + h), false));
    g.fillRoundedRectangle (carte, 10.0f);

    {
        // The glow is a circle of radius 130 around (153, 408), so its top reaches y 278, above
        // the panel's edge at 302: the clip cuts it there. The saved state lifts the clip again
        // for the border and the rules.
        juce::Graphics::ScopedSaveState etat (g);
        g.reduceClipRegion (zonePanneau);
        const juce::Point<float> centre { (float) boutonSeuil->getX() + (float) boutonSeuil->getWidth() * 0.5f,
                                          (float) boutonSeuil->getY() + 96.0f };
        g.setGradientFill (juce::ColourGradient (p.accent.withAlpha ((juce::uint8) 0x12), centre,
                                                 p.accent.withAlpha ((juce::uint8) 0), centre.translated (130.0f, 0.0f), true));
        g.fillEllipse (juce::Rectangle<float> (260.0f, 260.0f).withCentre (centre));
    }

    // A 1 px stroke is centred on its path; the half-pixel offset makes it fill whole pixels
    // instead of blurring over two.
    g.setColour (p.bordureEcran);
    g.drawRoundedRectangle ((float) x + 0.5f, (float) y + 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 10.0f, 1.0f);

    g.setColour (p.reflet.withAlpha ((juce::uint8) 0x0f));
    if (x + w - 10 > x + 10)
        g.fillRect (x + 10, y + 1, w - 20, 1);

    // Each rule is a separator pixel with a faint highlight pixel beside it, stopping 20 px short
    // of the panel's top and bottom.
    const auto xv = x + 276;
    if (h - 40 > 0)
    {
        g.setColour (p.separateur.withAlpha ((juce::uint8) 0x8c));
        g.fillRect (xv, y + 20, 1, h - 40);
        g.setColour (p.reflet.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (xv + 1, y + 20, 1, h - 40);
    }

    const auto yh = y + 156;
    // At full width this is 940 − 316 = 624 px, exactly the four small knobs of 156 px above it.
    const auto largeurTrait = (x + w - 24) - (xv + 24);
    if (largeurTrait > 0)
    {
        g.setColour (p.separateur.withAlpha ((juce::uint8) 0x73));
        g.fillRect (xv + 24, yh, largeurTrait, 1);
        g.setColour (p.reflet.withAlpha ((juce::uint8) 0x0d));
        g.fillRect (xv + 24, yh + 1, largeurTrait, 1);
    }
}

void SibilorEditor::dessinerStatut (juce::Graphics& g)
{
    const auto& ph = paletteEntete();
    auto r = zoneStatut;
    const auto latence = texteDecimal (latenceMs());
    const auto suffixe = processeur.lien().estRelie() ? velmora::utf8 (" · relié à Corvanta") : juce::String();
    const auto policeStatut = theme::police (11.0f);

    g.setColour (ph.texteDiscret);
    g.setFont (policeStatut);
    // Without a message the whole line goes to one sentence, squeezed to 85 % of its width at most
    // before it is shortened.
    if (messageAuto.isEmpty())
    {
        g.drawFittedText (velmora::utf8 ("Détection relative : il réagit aux « s », pas au volume de la voix · latence ")
                              + latence + " ms (compensée par le logiciel)"_u8 + suffixe,
                          r, juce::Justification::centredLeft, 1, 0.85f);
        return;
    }

    // The latency takes its place on the right first, then a 16 px gap, and the message gets what
    // remains of r. The 4 extra pixels absorb rounding, and the jmin calls keep a narrow zone from
    // being overdrawn.
    const auto texteLatence = "latence " + latence + " ms" + suffixe;
    const auto largeurLatence = juce::jmin (r.getWidth(), juce::roundToInt (policeStatut.getStringWidthFloat (texteLatence)) + 4);
    g.drawText (texteLatence, r.removeFromRight (largeurLatence), juce::Justification::centredRight, false);
    r.removeFromRight (juce::jmin (16, r.getWidth()));

    // A failure drops the prefix, which leaves its room to the message, and turns the text amber
    // and plain instead of bold.
    const auto echec = processeur.autoReglage().etat.load() == velmora::autoreglage::Echec;
    if (! echec)
    {
        const juce::String prefixe ("AUTO  ");
        const auto policePrefixe = theme::policeTitre (10.5f);
        g.setColour (ph.accent);
        g.setFont (policePrefixe);
        const auto largeurPrefixe = juce::jmin (r.getWidth(), juce::roundToInt (policePrefixe.getStringWidthFloat (prefixe)) + 2);
        g.drawText (prefixe, r.removeFromLeft (largeurPrefixe), juce::Justification::centredLeft, false);
    }

    g.setColour (echec ? ph.ambre : ph.texte);
    g.setFont (theme::police (11.5f, echec ? juce::Font::plain : juce::Font::bold));
    g.drawFittedText (messageAuto, r, juce::Justification::centredLeft, 1, 0.8f);
}
