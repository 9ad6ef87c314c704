/*
 * Draws a rotary knob in two sizes and ties it to a parameter. The slider inside holds the value:
 * the attachment keeps it in step with the parameter, and each change it reports asks for a
 * repaint. paint then turns the slider's value into angles and draws from back to front with the
 * sizes geometrie gives. The body is kept as an image, which poserCorps redraws only when its
 * scale or sub-pixel position changes. The order of the slider's setup in the constructor matters.
 */
#include "editor/Bouton.h"

#include "editor/Accessibilite.h"
#include "parametres/ReglerValeur.h"

#include "theme/Palette.h"
#include "theme/Polices.h"
#include "theme/SansDessin.h"

#include <cmath>

using velmora::theme::paletteActuelle;

namespace
{
// Angle a, radius r around c: clockwise from twelve o'clock.
juce::Point<float> surCercle (juce::Point<float> c, float r, float a)
{
    // y grows downwards, hence the minus: a = π/2 gives (c.x + r, c.y), three o'clock.
    return { c.x + r * std::sin (a), c.y - r * std::cos (a) };
}

juce::String texteOuVide (const char* texte)
{
    // A null text gives an empty string; the bytes are read as UTF-8 so that accents come out
    // right.
    return texte != nullptr ? juce::String (juce::CharPointer_UTF8 (texte)) : juce::String();
}

juce::PathStrokeType traitArrondi (float epaisseur)
{
    return { epaisseur, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

// Both tables follow the field order of Geometrie, so a new or moved field must change them too;
// two swapped floats would still compile. The last value, the centre of the value text, comes to
// 190 for the large layout and 104 for the small one.
const SibilorEditor::Bouton::Geometrie& SibilorEditor::Bouton::geometrie (bool grandFormat) noexcept
{
    // The centre is a top margin plus the arc's radius plus 8: 38 + 58 + 8 and 22 + 28 + 8.
    static const Geometrie grande { 20.0f, 15.0f, 104.0f, 58.0f, 7.0f, 44.0f, 126, 320, 20,
                                    58.0f + 9.0f, 58.0f + 16.0f, 58.0f + 13.0f, 58.0f + 20.0f, 11.0f,
                                    72, 3.6f, 3.2f, 21.0f, 24.0f, 104.0f + 58.0f + 28.0f };
    static const Geometrie petite { 16.0f, 11.5f, 58.0f, 28.0f, 4.5f, 20.0f, 66, 240, 10,
                                    28.0f + 6.0f, 28.0f + 11.0f, 28.0f + 9.0f, 28.0f + 13.0f, 9.5f,
                                    40, 2.6f, 2.4f, 12.5f, 15.0f, 58.0f + 28.0f + 18.0f };
    return grandFormat ? grande : petite;
}

SibilorEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& arbre, const juce::String& idParametre,
                               const char* titreBouton, bool grandFormat, int style, Formateur formateur,
                               const juce::String& min, const juce::String& max, const char* texteIndication)
    : titre (texteOuVide (titreBouton)),
      texteMin (min),
      texteMax (max),
      indication (texteOuVide (texteIndication)),
      grand (grandFormat),
      styleSortie (style),
      texteValeur (std::move (formateur))
{
    curseur.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // The same three-quarter turn as angleDebut and balayage, one full turn further on: 5π/4 to
    // 11π/4.
    curseur.setRotaryParameters (3.9269915f, 8.6393795f, true);
    curseur.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    auto* parametre = arbre.getParameter (idParametre);
    if (parametre != nullptr)
        curseur.setDoubleClickReturnValue (true, valeurBrute (*parametre, parametre->getDefaultValue()));

    curseur.setLookAndFeel (&velmora::theme::sansDessin());
    curseur.setMouseDragSensitivity (geometrie (grand).distanceGlisser);
    curseur.onValueChange = [this] { repaint(); };
    addAndMakeVisible (curseur);

    if (parametre != nullptr)
        attache = std::make_unique<juce::SliderParameterAttachment> (*parametre, curseur, arbre.undoManager);

    // The slider is what a screen reader finds: it names the knob and reads the value as
    // the knob writes it (decimal comma, minus sign), not the host's text that the
    // attachment installed.
    curseur.setTitle (AccesControle::titreParle (titre));
    // This has to follow the creation of the attachment, whose constructor sets the same function
    // and would replace this one.
    if (texteValeur)
        curseur.textFromValueFunction = texteValeur;

    setInterceptsMouseClicks (false, true);
}

SibilorEditor::Bouton::~Bouton()
{
    // This body runs before the members are destroyed. attache is declared after curseur, so it
    // goes first and can still unregister from a live slider.
    curseur.setLookAndFeel (nullptr);
}

void SibilorEditor::Bouton::setTooltip (const juce::String& texte)
{
    SettableTooltipClient::setTooltip (texte);
    curseur.setTooltip (texte);
}

void SibilorEditor::Bouton::resized()
{
    const auto& geo = geometrie (grand);
    const auto cote = (float) geo.coteCurseur;
    curseur.setBounds (juce::roundToInt ((float) getWidth() / 2.0f - cote / 2.0f),
                       juce::roundToInt (geo.centreY - cote / 2.0f), geo.coteCurseur, geo.coteCurseur);
}

bool SibilorEditor::Bouton::bipolaire() const
{
    // Strict on both sides: a range that starts or ends at 0 is not bipolar, and its arc fills
    // from the start of the scale.
    return curseur.getMinimum() < 0.0 && curseur.getMaximum() > 0.0;
}

float SibilorEditor::Bouton::angleValeur()
{
    // The proportion includes the range's skew, so the angle follows the slider's travel, not the
    // raw value: a proportion of 0.5 gives angle 0, straight up.
    return (float) curseur.valueToProportionOfLength (curseur.getValue()) * balayage + angleDebut;
}

float SibilorEditor::Bouton::angleOrigine()
{
    // A linear range of −12 to 12 has 0 at half its length, so the sweep starts at the top; −12 to
    // 24 has it at a third, 45° to the left.
    return bipolaire() ? (float) curseur.valueToProportionOfLength (0.0) * balayage + angleDebut : angleDebut;
}

juce::Colour SibilorEditor::Bouton::couleurAccent() const
{
    return styleSortie == 1 ? paletteActuelle->accentSortie : paletteActuelle->accent;
}

juce::Colour SibilorEditor::Bouton::couleurPointe() const
{
    return styleSortie == 1 ? velmora::theme::turquoiseClair : velmora::theme::turquoise;
}

void SibilorEditor::Bouton::paint (juce::Graphics& g)
{
    const auto& geo = geometrie (grand);
    const juce::Point<float> c { (float) getWidth() / 2.0f, geo.centreY };

    g.setColour (paletteActuelle->texte);
    g.setFont (velmora::theme::policeTitre (geo.policeTitre));
    g.drawText (titre, juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), juce::jmin ((float) getHeight(), geo.hauteurTitre)),
                juce::Justification::centred, true);

    const auto aValeur = angleValeur();
    const auto aOrigine = angleOrigine();
    // 0.01 radian is about 0.2 % of the sweep. dessinerArcs makes the same test, so the needle is
    // tinted exactly when a value arc is drawn; change both together.
    const auto balaye = std::abs (aValeur - aOrigine) >= 0.01f;

    dessinerArcs (g, c, aValeur, aOrigine);
    dessinerGraduations (g, c);
    dessinerEtiquettes (g, c);
    poserCorps (g, c);
    dessinerAiguille (g, c, aValeur, balaye);
    dessinerTextes (g);
}

void SibilorEditor::Bouton::dessinerArcs (juce::Graphics& g, juce::Point<float> c, float aValeur, float aOrigine) const
{
    const auto& geo = geometrie (grand);
    juce::Path piste;
    piste.addCentredArc (c.x, c.y, geo.rayon, geo.rayon, 0.0f, angleDebut, angleDebut + balayage, true);
    g.setColour (paletteActuelle->pisteBouton);
    g.strokePath (piste, traitArrondi (geo.epaisseurArc));

    if (std::abs (aValeur - aOrigine) < 0.01f)
        return;

    juce::Path valeur;
    // Sorting the two angles serves values on either side of the origin. The last argument opens a
    // new sub-path; without it a line would run in from the path's start.
    valeur.addCentredArc (c.x, c.y, geo.rayon, geo.rayon, 0.0f, juce::jmin (aValeur, aOrigine),
                          juce::jmax (aValeur, aOrigine), true);
    const auto accent = couleurAccent();
    if (grand)
    {
        // The glow is two wide, faint strokes under the solid arc, the widest first. At radius 58
        // the 22-wide one covers 47 to 69.
        g.setColour (accent.withAlpha (0.1f));
        g.strokePath (valeur, traitArrondi (22.0f));
        g.setColour (accent.withAlpha (0.18f));
        g.strokePath (valeur, traitArrondi (13.0f));
    }
    g.setColour (accent);
    g.strokePath (valeur, traitArrondi (geo.epaisseurArc));
}

void SibilorEditor::Bouton::dessinerGraduations (juce::Graphics& g, juce::Point<float> c) const
{
    const auto& geo = geometrie (grand);
    const auto n = geo.intervalles;
    for (int i = 0; i <= n; ++i)
    {
        const auto angle = (float) i * balayage / (float) n + angleDebut;
        // n / 2 lands exactly at the top because both layouts have an even number of intervals.
        const auto majeure = i == 0 || i == n || (bipolaire() && i == n / 2);
        const auto exterieur = majeure ? geo.tickMajeur : geo.tickMineur;
        g.setColour (majeure ? paletteActuelle->texteSecondaire : paletteActuelle->graduation);
        g.drawLine ({ surCercle (c, geo.tickInterieur, angle), surCercle (c, exterieur, angle) }, majeure ? 1.6f : 1.0f);
    }
}

void SibilorEditor::Bouton::dessinerEtiquettes (juce::Graphics& g, juce::Point<float> c) const
{
    const auto& geo = geometrie (grand);
    // The scale ends at ±135°, where the sideways and downward offsets are both radius × √2/2, so
    // one number serves x and y: a radius of 78 gives about 55.2.
    const auto f = geo.rayonEtiquettes * juce::MathConstants<float>::sqrt2 / 2.0f;
    g.setColour (paletteActuelle->texteDiscret);
    g.setFont (velmora::theme::police (geo.policeEtiquettes, juce::Font::bold));
    const auto boite = [] (float x, float y) { return juce::Rectangle<float> (60.0f, 14.0f).withCentre ({ x, y }); };
    g.drawText (texteMin, boite (c.x - f - 14.0f, c.y + f + 8.0f), juce::Justification::centred, false);
    g.drawText (texteMax, boite (c.x + f + 14.0f, c.y + f + 8.0f), juce::Justification::centred, false);
}

// The colours here are fixed, not the palette's. poserCorps redraws only for a new scale or phase,
// so a palette colour would stay in the cached image after a change of palette.
void SibilorEditor::Bouton::dessinerCorps (juce::Graphics& g, juce::Point<float> c) const
{
    const auto k = geometrie (grand).rayonCorps;

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // A diameter of 2.15·k, moved down by 0.14·k, reaches 1.215·k below the centre. poserCorps
    // sizes its image from that figure, so a larger shadow would be cut off unless demi grows with
    // it.
    const auto ombre = 2.15f * k;
    g.fillEllipse (juce::Rectangle<float> (ombre, ombre).withCentre ({ c.x, c.y + 0.14f * k }));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff323d3c), c.x - k, c.y - k,
                                             juce::Colour (0xff040606), c.x + k, c.y + k, false));
    g.fillEllipse (juce::Rectangle<float> (2.0f * k, 2.0f * k).withCentre (c));

    const auto stries = geometrie (grand).stries;
    const auto blancPair = juce::Colours::white.withAlpha (0.11f);
    const auto blancImpair = juce::Colours::white.withAlpha (0.03f);
    for (int j = 0; j < stries; ++j)
    {
        const auto angle = (float) j * juce::MathConstants<float>::twoPi / (float) stries;
        g.setColour (j % 2 == 0 ? blancPair : blancImpair);
        g.drawLine ({ surCercle (c, 0.84f * k, angle), surCercle (c, 0.985f * k, angle) }, 1.0f);
    }

    const auto q = 0.78f * k;
    const auto chapeau = juce::Rectangle<float> (2.0f * q, 2.0f * q).withCentre (c);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (chapeau, 1.2f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3b4746), c.x - 0.35f * q, c.y - 0.45f * q,
                                             juce::Colour (0xff0a0f0e), c.x + 0.6f * q, c.y + 0.7f * q, true));
    g.fillEllipse (chapeau);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillEllipse (juce::Rectangle<float> (0.9f * q, 0.5f * q).withCentre ({ c.x - 0.3f * q, c.y - 0.45f * q }));
}

// Works out the body's corner in physical pixels and splits it into a whole part, where the image
// is placed, and a fraction, which is drawn into the image itself.
void SibilorEditor::Bouton::poserCorps (juce::Graphics& g, juce::Point<float> c)
{
    // Half the side of a square that holds the shadow, which reaches 1.075·K + 0.14·K.
    const auto k = geometrie (grand).rayonCorps;
    // For the large body, 1.215 × 44 + 2 = 55.46, rounded up to 56; the small one gives 27.
    const auto demi = std::ceil (1.215f * k + 2.0f);
    const auto echelle = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The window is painted from its top-level component's corner, which is a whole
    // physical pixel; the scale of the transforms above this knob is already in `echelle`.
    const auto* fenetre = getTopLevelComponent();
    // getLocalPoint already applies the transforms between the knob and the window, so they are
    // divided out here or they would count twice: a scale of 1.5 under a transform of 1.2 leaves
    // 1.25. The lower bound avoids a division by zero.
    const auto echelleFenetre = echelle / juce::jmax (0.001f, juce::Component::getApproximateScaleFactorForComponent (this));
    const auto origine = fenetre->getLocalPoint (this, juce::Point<float>()) * echelleFenetre;
    const auto coinExact = origine + (c - juce::Point<float> (demi, demi)) * echelle;
    // A corner at 100.25 gives pixel 100 and phase 0.25. floor, unlike a cast, keeps the phase
    // between 0 and 1 for negative corners too.
    const juce::Point<float> coin { std::floor (coinExact.x), std::floor (coinExact.y) };
    const auto phase = coinExact - coin;

    // Exact float comparison is enough: a knob that has not moved gets the same phase again, and a
    // tiny difference only costs one more drawing.
    if (! corps.isValid() || echelleCorps != echelle || phaseCorps != phase)
    {
        // The extra pixel makes room for the phase, which shifts the drawing by up to almost one
        // pixel.
        const auto cote = (int) std::ceil (2.0f * demi * echelle) + 1;
        corps = juce::Image (juce::Image::ARGB, cote, cote, true);
        juce::Graphics gc (corps);
        // Scale first, then shift: the phase is counted in physical pixels and must not be scaled.
        gc.addTransform (juce::AffineTransform::scale (echelle).translated (phase));
        dessinerCorps (gc, { demi, demi });
        echelleCorps = echelle;
        phaseCorps = phase;
    }
    // One image pixel onto one physical pixel, at the whole pixel `coin`.
    g.drawImageTransformed (corps, juce::AffineTransform::translation (coin - origine).scaled (1.0f / echelle));
}

void SibilorEditor::Bouton::dessinerAiguille (juce::Graphics& g, juce::Point<float> c, float angle, bool balaye) const
{
    const auto& geo = geometrie (grand);
    const juce::Line<float> aiguille { surCercle (c, 0.24f * geo.rayonCorps, angle), surCercle (c, 0.92f * geo.rayonCorps, angle) };
    const auto pointe = couleurPointe();

    if (grand && balaye)
    {
        g.setColour (pointe.withAlpha (0.35f));
        g.drawLine (aiguille, 7.0f);
    }
    const juce::Point<float> decalage { 0.8f, 0.8f };
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine ({ aiguille.getStart() + decalage, aiguille.getEnd() + decalage }, geo.ombreAiguille);
    // At its origin the needle is near white; once the value leaves it, the needle takes the
    // accent's tint, lightened to stand out from the body.
    g.setColour (balaye ? pointe.interpolatedWith (juce::Colours::white, 0.45f) : juce::Colour (0xfff0f6f5));
    g.drawLine (aiguille, geo.largeurAiguille);
}

void SibilorEditor::Bouton::dessinerTextes (juce::Graphics& g) const
{
    const auto& geo = geometrie (grand);
    const auto largeurBouton = (float) getWidth();
    g.setColour (styleSortie == 1 ? paletteActuelle->texte : couleurAccent());
    g.setFont (velmora::theme::policeMono (geo.policeValeur, juce::Font::bold));
    // In the large layout this box runs from y = 178 to 202, and the hint below it starts at 204.
    g.drawText (texteAffiche(), juce::Rectangle<float> (0.0f, geo.centreValeur - geo.hauteurValeur / 2.0f, largeurBouton, geo.hauteurValeur),
                juce::Justification::centred, true);

    if (indication.isEmpty())
        return;
    g.setColour (paletteActuelle->texteDiscret);
    g.setFont (velmora::theme::police (11.5f));
    g.drawText (indication, juce::Rectangle<float> (0.0f, geo.centreValeur + 14.0f, largeurBouton, 14.0f),
                juce::Justification::centred, true);
}
