/*
 * Draws a two-segment choice bound to one parameter and lets the mouse, a typed name or an
 * accessibility press change it. Each of these ends in choisir, which hands the index to the
 * parameter attachment; the attachment's callback then updates `choix` and repaints, so the
 * highlight follows the parameter. segment gives the geometry that painting, hovering and clicking
 * share. Hover is separate state, held in `segmentSurvole` and dropped when the pointer leaves.
 */
#include "editor/Selecteur.h"

#include "editor/Accessibilite.h"
#include "editor/TitreControle.h"

#include "commun/TexteUtf8.h"
#include "dsp/Plages.h"
#include "theme/Palette.h"
#include "theme/Polices.h"

using velmora::theme::paletteActuelle;

namespace
{
// paint also writes edges derived from these three as literals (24, 54, 22.5, 6.5), so they must
// change together.
constexpr float hautPiste = 22.0f;
constexpr float hauteurPiste = 32.0f;
constexpr float margePiste = 6.0f;

const char* const titreSelecteur = "MODE";

struct TextesSegment
{
    const char* nom;
    const char* sousTitre;
};

// The index is the parameter's value, so the order matters. The names also serve as the spoken
// value and as what typed text is matched against.
const TextesSegment textesSegments[2] {
    { "SPLIT", "seulement l'aigu des « s »" },
    { "WIDE", "toute la voix pendant le « s »" },
};
} // namespace

SibilorEditor::Selecteur::Selecteur (juce::AudioProcessorValueTreeState& arbre)
    : attache (*arbre.getParameter (plages::mode.id),
               [this] (float valeur)
               {
                   // Rounded and clamped so that `choix` can index textesSegments directly: 0.4
                   // gives 0, and 1.7 gives 1.
                   choix = juce::jlimit (0, 1, juce::roundToInt (valeur));
                   repaint();
                   if (auto* acces = getAccessibilityHandler())
                       acces->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
               },
               nullptr)
{
    // Brings in the parameter's current value; until a callback runs, `choix` stays at the first
    // segment.
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Rectangle<float> SibilorEditor::Selecteur::segment (int i) const
{
    // At a width of 212, s is 100 and the segments span 6 to 106 and 106 to 206. Below 12, s is
    // negative and the box's width is held at 0.
    const auto s = ((float) getWidth() - 2.0f * margePiste) / 2.0f;
    return { margePiste + (float) i * s, hautPiste, juce::jmax (s, 0.0f), hauteurPiste };
}

int SibilorEditor::Selecteur::segmentSous (juce::Point<float> p) const
{
    // A rectangle excludes its right edge, so a point on the shared border belongs to the second
    // segment. The margins, title and captions give -1.
    for (int i = 0; i < 2; ++i)
        if (segment (i).contains (p))
            return i;
    return -1;
}

void SibilorEditor::Selecteur::paint (juce::Graphics& g)
{
    const auto largeur = (float) getWidth();
    const auto& palette = *paletteActuelle;

    peindreTitreControle (g, titreSelecteur, *this);

    g.setColour (palette.fondControle);
    g.fillRoundedRectangle (margePiste, hautPiste, largeur - 2.0f * margePiste, hauteurPiste, 7.0f);

    for (int i = 0; i < 2; ++i)
    {
        const auto boite = segment (i);
        const juce::Rectangle<float> face { boite.getX() + 2.0f, 24.0f, juce::jmax (boite.getWidth() - 4.0f, 0.0f), 28.0f };
        auto couleurTexte = palette.texteSecondaire;
        // The choice is tested before the hover, so the chosen segment looks the same under the
        // pointer.
        if (i == choix)
        {
            g.setGradientFill (juce::ColourGradient (velmora::theme::turquoiseClair, boite.getX(), hautPiste,
                                                     juce::Colour (0xff14c8b4), boite.getRight(), 54.0f, false));
            g.fillRoundedRectangle (face, 5.5f);
            // A fixed dark text colour, since the turquoise under it does not come from the
            // palette either.
            couleurTexte = juce::Colour (0xff031110);
        }
        else if (i == segmentSurvole)
        {
            g.setColour (palette.fondSurvol.withAlpha (0.7f));
            g.fillRoundedRectangle (face, 5.5f);
            couleurTexte = palette.texte;
        }
        g.setColour (couleurTexte);
        g.setFont (velmora::theme::policeTitre (11.0f));
        g.drawText (textesSegments[i].nom, boite, juce::Justification::centred, true);

        g.setColour (i == choix ? palette.texteAccent : palette.texteDiscret);
        g.setFont (velmora::theme::police (10.5f));
        // Each caption may run 6 px past its segment on both sides: at a width of 212 they span 0
        // to 112 and 100 to 212, overlapping by 12 in the middle.
        g.drawText (velmora::utf8 (textesSegments[i].sousTitre),
                    juce::Rectangle<float> (boite.getX() - 6.0f, 58.0f, boite.getWidth() + 12.0f, 13.0f),
                    juce::Justification::centred, true);
    }

    // Drawn last so that the outline stays on top of the track and faces.
    g.setColour (palette.bordure);
    g.drawRoundedRectangle (6.5f, 22.5f, juce::jmax (largeur - 13.0f, 0.0f), 31.0f, 7.0f, 1.0f);
}

void SibilorEditor::Selecteur::mouseMove (const juce::MouseEvent& e)
{
    const auto survol = segmentSous (e.position);
    // Moves within one segment change nothing on screen, so they skip the repaint.
    if (survol == segmentSurvole)
        return;
    segmentSurvole = survol;
    repaint();
}

void SibilorEditor::Selecteur::mouseExit (const juce::MouseEvent&)
{
    segmentSurvole = -1;
    repaint();
}

// Acts on the press, where Interrupteur waits for the release.
void SibilorEditor::Selecteur::mouseDown (const juce::MouseEvent& e)
{
    for (int i = 0; i < 2; ++i)
        if (segment (i).getWidth() > 0.0f && segment (i).contains (e.position))
            choisir (i);
}

// Expects 0 or 1. `choix` is left alone here and changes when the attachment calls back.
void SibilorEditor::Selecteur::choisir (int i)
{
    // setValueAsCompleteGesture skips the whole gesture when the value is already set.
    attache.setValueAsCompleteGesture ((float) i);
}

std::unique_ptr<juce::AccessibilityHandler> SibilorEditor::Selecteur::createAccessibilityHandler()
{
    // A screen reader hears the chosen segment's name; pressing passes to the other one,
    // and typing a segment's name chooses it.
    AccesControle::Description d { juce::AccessibilityRole::comboBox, AccesControle::titreParle (titreSelecteur),
                                   [this] { return juce::String (textesSegments[choix].nom); },
                                   [this] (const juce::String& texte)
                                   {
                                       // Spaces around the text and letter case are ignored, so "
                                       // wide " chooses segment 1; text matching neither name
                                       // leaves the choice as it is.
                                       for (int i = 0; i < 2; ++i)
                                           if (texte.trim().equalsIgnoreCase (textesSegments[i].nom))
                                               choisir (i);
                                   },
                                   juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                           [this] { choisir (1 - choix); }),
                                   nullptr };
    return std::make_unique<AccesControle> (*this, *this, std::move (d));
}
