/*
 * Shows the progress of an automatic adjustment on one button and passes clicks on to it.
 * rafraichir copies the processor's state and capture position into a caption, a state and a
 * progress; paint and the accessibility handler read these copies, so the button shows a new state
 * only once rafraichir has run. A mouse release and a screen reader's press both go through
 * cliquer, which refreshes at once.
 */
#include "editor/BoutonAuto.h"

#include "editor/Accessibilite.h"

#include "theme/Palette.h"
#include "theme/Polices.h"
#include "commun/TexteUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace velmora::autoreglage;
using velmora::theme::paletteActuelle;

namespace
{
constexpr float rayon = 7.0f;
// Used only to turn the captured share into seconds for the caption; it does not set the length of
// the capture, so the two have to agree.
constexpr int64_t secondesEcoute = 6;
// Dark text and lamp on the turquoise face, the same in both themes.
const juce::Colour sombreSurTurquoise { 0xff031110 };
const juce::Colour finDegrade { 0xff14c8b4 };

bool enCours (int etat) noexcept
{
    return etat == Capture || etat == Calcul;
}
} // namespace

SibilorEditor::BoutonAuto::BoutonAuto (SibilorProcessor& p) : processeur (p)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rafraichir();
}

float SibilorEditor::BoutonAuto::progressionPour (int position, int longueur) noexcept
{
    // Without a length the result is 0 rather than a division by zero. It is not capped at 1 here;
    // paint clamps it.
    return longueur > 0 ? static_cast<float> (position) / static_cast<float> (longueur) : 0.0f;
}

juce::String SibilorEditor::BoutonAuto::legendePour (int etat, int position, int longueur)
{
    switch (etat)
    {
        case Capture:
        {
            if (position == 0)
                return "LANCE LA LECTURE…"_u8;
            // Whole seconds still to capture, rounded up, in integers so that exact
            // sixths of the capture do not round the wrong way.
            const auto l = static_cast<int64_t> (std::max (longueur, 1));
            // No capture length yet (not prepared) counts as nothing captured.
            const auto manque = longueur > 0 ? std::max<int64_t> (l - position, 0) : l;
            // Adding l - 1 before dividing rounds up. With a length of 600, position 250 leaves
            // 3.5 s and shows 4, position 300 shows exactly 3, and position 600 gives 0, hence the
            // calculation caption. A length of 0 shows the full 6.
            const auto reste = static_cast<int> ((secondesEcoute * manque + l - 1) / l);
            return reste > 0 ? "ÉCOUTE… "_u8 + juce::String (reste) + " s" : "CALCUL…"_u8;
        }
        case Calcul: return "CALCUL…"_u8;
        case Fait: return "ANNULER L'AUTO";
        default: return "AUTO";
    }
}

bool SibilorEditor::BoutonAuto::rafraichir()
{
    auto& a = processeur.autoReglage();
    const auto etat = a.etat.load();
    const auto position = a.positionEcriture.load();
    const auto longueur = a.longueurCapture();
    const auto texte = legendePour (etat, position, longueur);
    const auto p = progressionPour (position, longueur);

    // While a run is in progress every tick repaints, so the pulse keeps moving.
    const auto change = texte != legende || etat != dernierEtat || std::abs (p - derniereProgression) > 0.004f
                        || enCours (dernierEtat);
    // Compared before legende is overwritten below, or no caption would ever count as new.
    const auto nouvelleLegende = texte != legende;
    legende = texte;
    dernierEtat = etat;
    derniereProgression = p;
    if (change)
        repaint();
    // Announced only for a new caption: during a run every tick repaints, and a screen reader
    // would otherwise be notified each time.
    if (nouvelleLegende)
        if (auto* acces = getAccessibilityHandler())
            acces->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    return change;
}

void SibilorEditor::BoutonAuto::mouseEnter (const juce::MouseEvent&)
{
    survole = true;
    repaint();
}

void SibilorEditor::BoutonAuto::mouseExit (const juce::MouseEvent&)
{
    survole = false;
    repaint();
}

void SibilorEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Releasing outside the button cancels the click. The right and bottom edges are excluded: at
    // a width of 100, x = 99.9 counts and x = 100 does not.
    if (p.x >= 0.0f && p.x < static_cast<float> (getWidth()) && p.y >= 0.0f && p.y < static_cast<float> (getHeight()))
        cliquer();
}

void SibilorEditor::BoutonAuto::cliquer()
{
    auto& a = processeur.autoReglage();
    // Auto writes and restores the parameters through the tree.
    a.parametresProcesseur = &processeur.arbre();
    a.clic();
    rafraichir();
    // Called last, when the caption and state already reflect the click; it may be left unset.
    if (apresClic)
        apresClic();
}

// With no writer the value is read-only, and with no on/off callback the button is not checkable.
// The resting caption "AUTO" becomes the title "Auto".
std::unique_ptr<juce::AccessibilityHandler> SibilorEditor::BoutonAuto::createAccessibilityHandler()
{
    // The title is the button's name at rest; the caption it shows is its value.
    AccesControle::Description d { juce::AccessibilityRole::button, AccesControle::titreParle (legendePour (Repos, 0, 0)),
                                   [this] { return legende; },
                                   nullptr,
                                   juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { cliquer(); }),
                                   nullptr };
    return std::make_unique<AccesControle> (*this, *this, std::move (d));
}

void SibilorEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const auto& p = *paletteActuelle;
    const auto w1 = std::max (static_cast<float> (getWidth()) - 1.0f, 0.0f);
    const auto h1 = std::max (static_cast<float> (getHeight()) - 1.0f, 0.0f);
    // The half-pixel inset centres the 1-pixel outline in the outermost row of pixels, so it stays
    // sharp at scale 1.
    const juce::Rectangle<float> face (0.5f, 0.5f, w1, h1);
    const auto yc = h1 / 2.0f + 0.5f;
    const auto etat = dernierEtat;
    // Swings between 0 and 1 at 6 radians per second, about one pulse a second. It follows the
    // clock, not the number of repaints, so an uneven tick does not change its speed.
    const auto f = enCours (etat)
                       ? static_cast<float> (0.5 + 0.5 * std::sin (6.0 * juce::Time::getMillisecondCounterHiRes() / 1000.0))
                       : 0.0f;

    if (etat == Fait)
    {
        g.setGradientFill ({ velmora::theme::turquoiseClair, 0.5f, 0.5f, finDegrade, w1 + 0.5f, h1 + 0.5f, false });
        g.fillRoundedRectangle (face, rayon);
        if (survole)
        {
            g.setColour (juce::Colours::white.withAlpha (0.15f));
            g.fillRoundedRectangle (face, rayon);
        }
    }
    else
    {
        g.setColour (survole ? p.fondSurvol : p.fondControle);
        g.fillRoundedRectangle (face, rayon);
        // After a failure the caption is "AUTO" and the lamp is off, as at rest, so the amber
        // outline alone tells the two apart.
        g.setColour (etat == Echec ? p.ambre.withAlpha (0.8f)
                     : enCours (etat) ? p.accent.withAlpha (0.55f + 0.4f * f)
                                      : p.accent.withAlpha (0.7f));
        g.drawRoundedRectangle (face, rayon, 1.0f);
    }

    if (enCours (etat))
    {
        g.setColour (p.voyant.withAlpha (0.15f + 0.25f * f));
        g.fillEllipse (9.5f, yc - 9.0f, 18.0f, 18.0f);
    }
    g.setColour (etat == Fait ? sombreSurTurquoise : enCours (etat) ? p.voyant.interpolatedWith (p.voyantClair, f) : p.voyantEteint);
    g.fillEllipse (14.0f, yc - 4.5f, 9.0f, 9.0f);

    g.setColour (etat == Fait ? sombreSurTurquoise : p.texte);
    g.setFont (velmora::theme::policeTitre (11.5f));
    g.drawFittedText (legende, juce::Rectangle<int> (34, 0, juce::roundToInt (std::max (w1 - 42.0f, 0.0f)), juce::roundToInt (h1)),
                      juce::Justification::centred, 1, 0.8f);

    if (etat == Capture)
    {
        // The track starts at 34.5, level with the caption. At a width of 120 it is 75 long, and
        // 40 % progress fills 30; on a button too narrow for a track, the outer max keeps the
        // filled width from going negative.
        const auto piste = w1 - 44.0f;
        g.setColour (p.bordure);
        g.fillRoundedRectangle (34.5f, h1 - 5.5f, piste, 2.5f, 1.2f);
        g.setColour (p.accent);
        g.fillRoundedRectangle (34.5f, h1 - 5.5f, std::max (piste * std::clamp (derniereProgression, 0.0f, 1.0f), 0.0f), 2.5f, 1.2f);
    }
}
