/*
 * Draws the logo from vector paths that are built once and kept in their own spaces: icon units
 * for the bars, capital heights for the word. Each drawing call only works out a transform from
 * those spaces to the window and fills the paths through it. Both entry points paint the bars with
 * peindreIcone, so colours and opacity behave the same in each.
 */
#include "theme/Logo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace velmora::theme
{
namespace
{
// Icon space: bars 7 units wide on a pitch of 10.5, their ink 91 × 80 units.
constexpr float gaucheIcone = 4.5f;
// The ink runs from 13.5 - 3.5 = 10 down to 86.5 + 3.5 = 90, so its middle is 50.
constexpr float milieuIcone = 50.0f;
// Nine bars: 8 × 10.5 + 7 = 91.
constexpr float largeurIcone = 91.0f;

// One bar as the icon's SVG data: rounded top at `haut`, rounded bottom at `bas`.
juce::String barre (float gauche, float haut, float bas)
{
    // The arcs' radius of 3.5 is half this width, so each end is a half circle reaching 3.5 units
    // beyond `haut` or `bas`.
    const auto droite = gauche + 7.0f;
    auto n = [] (float v) { return juce::String (v, v == std::floor (v) ? 0 : 1); };
    return "M" + n (gauche) + " " + n (haut) + " A3.5 3.5 0 0 1 " + n (droite) + " " + n (haut)
         + " L" + n (droite) + " " + n (bas) + " A3.5 3.5 0 0 1 " + n (gauche) + " " + n (bas) + " Z";
}

juce::String donneesBase()
{
    constexpr std::array<float, 9> hauts { 67.5f, 49.5f, 37.5f, 45.5f, 57.5f, 63.5f, 65.5f, 65.5f, 69.5f };
    juce::String donnees;
    for (size_t i = 0; i < hauts.size(); ++i)
        donnees << barre (gaucheIcone + 10.5f * (float) i, hauts[i], 86.5f);
    return donnees;
}

const char* const donneesRetire =
    "M57 39.5 A3.5 3.5 0 0 1 64 39.5 L64 53.5 A3.5 3.5 0 0 1 57 53.5 Z"
    "M67.5 19.5 A3.5 3.5 0 0 1 74.5 19.5 L74.5 55.5 A3.5 3.5 0 0 1 67.5 55.5 Z"
    "M78 13.5 A3.5 3.5 0 0 1 85 13.5 L85 55.5 A3.5 3.5 0 0 1 78 55.5 Z"
    "M88.5 29.5 A3.5 3.5 0 0 1 95.5 29.5 L95.5 59.5 A3.5 3.5 0 0 1 88.5 59.5 Z";

// The product name as outlines of the default sans-serif, bold, in a space where
// the capitals are 1 unit high, the baseline at 0 and the ink starts at 0.
juce::Path motEnContours()
{
    const juce::Font police (juce::Font::getDefaultSansSerifFontName(), 100.0f, juce::Font::bold);
    juce::GlyphArrangement capitale, nom;
    capitale.addLineOfText (police, "H", 0.0f, 0.0f);
    nom.addLineOfText (police, "Sibilor", 0.0f, 0.0f);
    juce::Path h, mot;
    capitale.createPath (h);
    nom.createPath (mot);
    const auto hauteurCapitale = -h.getBounds().getY();
    // The baseline is at 0 and y grows downwards, so the top of the H is negative. A font without
    // outlines gives 0 and an empty word instead of a division by zero.
    if (hauteurCapitale <= 0.0f)
        return {};
    mot.applyTransform (juce::AffineTransform::translation (-mot.getBounds().getX(), 0.0f)
                            .scaled (1.0f / hauteurCapitale));
    return mot;
}

struct CheminsLogo
{
    juce::Path base = juce::Drawable::parseSVGPath (donneesBase());
    juce::Path retire = juce::Drawable::parseSVGPath (donneesRetire);
    juce::Path mot = motEnContours();
};

const CheminsLogo& cheminsLogo()
{
    // Built at the first drawing, so the font is not looked up while the binary loads.
    static const CheminsLogo chemins;
    return chemins;
}

// The bars through `icone` (from icon space), the removed tops faint above the voice.
void peindreIcone (juce::Graphics& g, const juce::AffineTransform& icone, float opacite, juce::Colour iconeDebut,
                   juce::Colour iconeFin)
{
    // Copies, because applyTransform changes a path in place and the shared ones must stay in icon
    // space.
    auto base = cheminsLogo().base;
    auto retire = cheminsLogo().retire;
    base.applyTransform (icone);
    retire.applyTransform (icone);
    // One gradient spans both sets of bars, so the colours run on from one to the other.
    const auto union_ = base.getBounds().getUnion (retire.getBounds());
    g.setGradientFill (juce::ColourGradient (iconeDebut, union_.getBottomLeft(), iconeFin, union_.getTopRight(), false));
    // Setting the gradient replaces the whole fill, opacity included, so setOpacity has to come
    // after it.
    g.setOpacity (opacite);
    g.fillPath (base);
    g.setOpacity (0.38f * opacite);
    g.fillPath (retire);
}
} // namespace

void dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float taille, juce::Colour couleurMot,
                   float opacite, juce::Colour iconeDebut, juce::Colour iconeFin)
{
    const auto& chemins = cheminsLogo();
    // The icon is 1.5 times as high as the capitals: for `taille` = 20, 30 pixels, so e = 0.375.
    const auto e = taille * 1.5f / 80.0f;
    const auto icone = juce::AffineTransform::translation (-gaucheIcone, -milieuIcone)
                           .scaled (e)
                           .translated (ancre);

    peindreIcone (g, icone, opacite, iconeDebut, iconeFin);

    // For `taille` = 20 the word starts 34.125 + 7 = 41.125 pixels after the anchor.
    const auto debutMot = ancre.x + largeurIcone * e + 0.35f * taille;
    g.setColour (couleurMot.withMultipliedAlpha (opacite));
    g.fillPath (chemins.mot, juce::AffineTransform::scale (taille).translated (debutMot, ancre.y + 0.5f * taille));
}

void dessinerIcone (juce::Graphics& g, juce::Rectangle<float> zone, juce::Colour iconeDebut, juce::Colour iconeFin)
{
    const auto& chemins = cheminsLogo();
    const auto encre = chemins.base.getBounds().getUnion (chemins.retire.getBounds());
    peindreIcone (g, juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (encre, zone), 1.0f,
                  iconeDebut, iconeFin);
}
} // namespace velmora::theme
