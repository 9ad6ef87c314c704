#include "editor/Ecran.h"

#include "editor/AxesEcran.h"
#include "editor/BarresHistorique.h"
#include "editor/CreuxReduction.h"
#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"
#include "theme/Palette.h"
#include "theme/Polices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using velmora::theme::paletteActuelle;
using velmora::theme::police;
using velmora::theme::policeMono;
using velmora::theme::policeTitre;

namespace
{
constexpr float rayonCadre = 10.0f;

// The columns whose change is smaller than this are not part of the hollow.
constexpr double seuilCreuxDb = -0.1;

// The widths of the voice's line and of the removed outline.
constexpr float traitVoix = 1.2f;
constexpr float traitRetire = 1.6f;

juce::String moins (int magnitude)
{
    return texteNombre (-magnitude);
}

// The width of a tag: its text plus the margins around it.
float largeurEtiquette (const juce::Font& f, const juce::String& texte, float marges)
{
    return f.getStringWidthFloat (texte) + marges;
}

constexpr float hauteurEtiquetteFrequence = 17.0f;

juce::Font policeEtiquetteFrequence()
{
    return policeMono (11.0f, juce::Font::bold);
}

// The reduction readout: its value and the word before it.
juce::Font policeValeurLecture()
{
    return policeMono (12.0f, juce::Font::bold);
}

juce::Font policeMotLecture()
{
    return police (11.0f);
}

juce::String texteLecture (float valeur)
{
    return texteDecimal (static_cast<double> (valeur)) + " dB";
}

juce::String motLecture()
{
    return "réduction"_u8;
}

juce::Font policeBandeau()
{
    return police (12.0f, juce::Font::bold);
}

juce::String texteBandeau()
{
    return "LISTEN : tu n'entends que la zone turquoise (les « s »)"_u8;
}

// A dashed line, each dash a segment of the given thickness, as the framework places
// them; filled as one path under a clip around the line. The dashes never share a
// pixel, so these are the pixels of one fill per dash, without building a coverage
// table of the whole clip for each dash.
void traitTirete (juce::Graphics& g, juce::Line<float> ligne, float tiret, float espace, float epaisseur)
{
    const auto delta = (ligne.getEnd() - ligne.getStart()).toDouble();
    const auto longueur = delta.getDistanceFromOrigin();
    if (longueur < 0.1)
        return;
    const auto unPixel = 1.0 / longueur;
    juce::Path tirets;
    for (double a = 0.0; a < 1.0;)
    {
        const auto debut = a;
        a += tiret * unPixel;
        tirets.addLineSegment ({ ligne.getStart() + (delta * debut).toFloat(), ligne.getStart() + (delta * std::min (1.0, a)).toFloat() },
                               epaisseur);
        a += espace * unPixel;
    }
    juce::Graphics::ScopedSaveState garde (g);
    g.reduceClipRegion (tirets.getBounds().getSmallestIntegerContainer().expanded (1));
    g.fillPath (tirets);
}

// A rounded box filled under a clip around it, for the same reason.
void boiteArrondie (juce::Graphics& g, const juce::Rectangle<float>& boite, float rayon)
{
    juce::Graphics::ScopedSaveState garde (g);
    g.reduceClipRegion (boite.getSmallestIntegerContainer().expanded (1));
    g.fillRoundedRectangle (boite, rayon);
}

// Outline of a box drawn inside it, inset by half a pixel.
void contour (juce::Graphics& g, const juce::Rectangle<float>& boite, float rayon)
{
    g.drawRoundedRectangle (boite.getX() + 0.5f, boite.getY() + 0.5f, std::max (boite.getWidth() - 1.0f, 0.0f),
                            boite.getHeight() - 1.0f, rayon, 1.0f);
}
} // namespace

SibilorEditor::Ecran::Ecran (SibilorProcessor& p) : processeur (p)
{
    setTooltip ("À gauche, le spectre de la voix : la zone TURQUOISE est celle des « s » (au-dessus de Frequency), "
                "et ce que Sibilor y retire en ce moment s'y creuse. À droite, les 3 dernières secondes : le niveau des "
                "« s » par rapport à la voix, la ligne du Threshold (ce qui la dépasse est baissé) et, en dessous, la "
                "réduction à chaque « s »."_u8);
}

void SibilorEditor::Ecran::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto hautNiveaux = std::max (h - 132.0f, 0.0f);
    zoneSpectre = { 44.0f, 54.0f, 548.0f, h - 80.0f };
    zoneHistorique = { 644.0f, 54.0f, w - 660.0f, h - 80.0f };
    zoneNiveaux = { 644.0f, 54.0f, w - 660.0f, hautNiveaux };
    zoneReduction = { 644.0f, hautNiveaux + 72.0f, w - 660.0f, 34.0f };
    spectreVoix.redimensionner (static_cast<int> (zoneSpectre.getWidth()));

    // One pixel around each panel: at a clip's very edge the framework smooths a shape
    // a level or two differently than inside it.
    peintSpectre = zoneSpectre.getSmallestIntegerContainer().expanded (1);
    peintHistorique = zoneHistorique.getSmallestIntegerContainer().expanded (1);
    morceaux = { { peintSpectre, Contenu::spectre }, { peintHistorique, Contenu::historique }, { zoneLecture(), Contenu::lecture } };
    juce::RectangleList<int> reste (getLocalBounds());
    for (const auto& m : std::vector<Morceau> (morceaux))
        reste.subtract (m.zone);
    for (const auto& zone : reste)
        morceaux.push_back ({ zone, Contenu::cadre });
}

double SibilorEditor::Ecran::frequence() const noexcept
{
    return SpectreVoix::frequenceEffective (processeur.getSampleRate());
}

// ---------------------------------------------------------------------------------
// Refresh

void SibilorEditor::Ecran::rafraichir()
{
    const auto r = processeur.lireReglages();
    const auto histo = processeur.flux().positionHistorique();
    // Output is not compared: nothing shown depends on it.
    const auto reglages = r.seuil != derniersReglages.seuil || r.frequence != derniersReglages.frequence
                          || r.plage != derniersReglages.plage || r.mode != derniersReglages.mode
                          || r.ecoute != derniersReglages.ecoute || r.mix != derniersReglages.mix;
    const auto nouvelleCase = histo != dernierHisto;
    dernierHisto = histo;
    derniersReglages = r;

    const auto analyse = analyser(); // on every tick: the falls need it
    if (! (reglages || nouvelleCase || analyse.lecture || analyse.spectre))
        return;
    ++nombreRepeints;
    // A setting moves lines, tags and tints everywhere. Otherwise only what moved is
    // painted again, the frame, grids and legend around it staying as they are: a new
    // slot scrolls the history; new audio moves the spectrum's curves, and the readout
    // the hollow under the voice's curve and its own text.
    // The invitation, which a new slot or the readout may bring back or take away, lies
    // across the spectrum; otherwise its rows that the curves reach, before or after the
    // tick. The voice's area closes down to the bottom edge across the end columns.
    const auto lignes = lignesDesCourbes();
    const auto entendu = aEntendu (histo);
    const auto aRepeindre = reglages || entendu != entenduTour ? juce::Range<int> (peintSpectre.getY(), peintSpectre.getBottom())
                                                               : lignes.getUnionWith (lignesTour);
    lignesTour = lignes;
    entenduTour = entendu;
    if (reglages)
    {
        repaint();
        return;
    }
    repaint (peintSpectre.withTop (aRepeindre.getStart()).withBottom (aRepeindre.getEnd()));
    const auto x0 = juce::roundToInt (zoneSpectre.getX()), x1 = juce::roundToInt (zoneSpectre.getRight());
    repaint (peintSpectre.withTop (aRepeindre.getStart()).withRight (x0 + 1));
    repaint (peintSpectre.withTop (aRepeindre.getStart()).withLeft (x1 - 1));
    if (nouvelleCase)
        repaint (peintHistorique);
    if (analyse.lecture)
        repaint (zoneLecture());
}

bool SibilorEditor::Ecran::aEntendu (int32_t fin) const noexcept
{
    const auto colonnes = static_cast<int> (zoneNiveaux.getWidth());
    return BarresHistorique::creteMaximale (processeur.flux(), fin, colonnes) > 0.00001f || reductionAffichee > 0.0f;
}

juce::Range<int> SibilorEditor::Ecran::lignesDesCourbes() const noexcept
{
    // The reduced curve lies below the voice's, by no more than the readout's reduction
    // (the hollow's change in dB is never deeper). A stroke reaches half its width, a
    // mitred joint's tip up to three widths beyond that, and a pixel of smoothing,
    // around its points.
    const auto& niveaux = spectreVoix.affiche();
    if (niveaux.empty())
        return { peintSpectre.getY(), peintSpectre.getBottom() };
    const auto [plusBas, plusHaut] = std::minmax_element (niveaux.begin(), niveaux.end());
    constexpr auto trait = std::max (traitVoix, traitRetire);
    constexpr auto portee = trait / 2.0f + 3.0f * trait + 1.0f;
    const auto haut = axesEcran::ySpectre (*plusHaut, zoneSpectre) - portee;
    const auto bas = axesEcran::ySpectre (static_cast<double> (*plusBas) - reductionAffichee, zoneSpectre) + portee;
    return juce::Range<int> (static_cast<int> (std::floor (haut)), static_cast<int> (std::ceil (bas)))
        .getIntersectionWith ({ peintSpectre.getY(), peintSpectre.getBottom() });
}

juce::Rectangle<int> SibilorEditor::Ecran::bandeLecture() const noexcept
{
    return { 16, 10, getWidth() - 32, 16 };
}

juce::Rectangle<int> SibilorEditor::Ecran::zoneLecture() const
{
    // The widest readout a reduction can show, the gap and the word before it, and a
    // pixel of smoothing.
    const auto valeur = policeValeurLecture().getStringWidthFloat (texteLecture (-888.8f));
    const auto mot = policeMotLecture().getStringWidthFloat (motLecture());
    const auto bande = bandeLecture();
    return bande.withLeft (std::max (bande.getX(), bande.getRight() - static_cast<int> (std::ceil (valeur + 10.0f + mot)) - 2));
}

SibilorEditor::Ecran::Changements SibilorEditor::Ecran::analyser()
{
    // The last slots' reduction holds the readout only while slots keep coming: when the
    // host stops, the frozen slots would otherwise hold it up forever. Like the spectrum,
    // it waits three ticks, so that host blocks longer than a tick do not make it flicker.
    const auto& flux = processeur.flux();
    const auto histo = flux.positionHistorique();
    toursSansCase = histo != histoLecture ? 0 : toursSansCase + 1;
    histoLecture = histo;
    const auto recente = toursSansCase <= SpectreVoix::toursAvantChute ? flux.reductionRecente() : 0.0f;
    const auto ancienne = reductionAffichee;
    reductionAffichee = creuxReduction::suivre (ancienne, recente);
    Changements c;
    c.lecture = std::abs (reductionAffichee - ancienne) > 0.0001f;
    c.spectre = spectreVoix.analyser (flux, processeur.getSampleRate());
    return c;
}

// ---------------------------------------------------------------------------------
// Paint

void SibilorEditor::Ecran::paint (juce::Graphics& g)
{
    const auto r = processeur.lireReglages();
    const auto& flux = processeur.flux();
    const auto fin = flux.positionHistorique();
    const auto entendu = aEntendu (fin);
    const auto couche = preparerCoucheFixe (g, r);
    const auto xF = axesEcran::xFrequence (r.frequence, zoneSpectre);
    // Each piece under a clip of its own: every fill then builds its coverage table over
    // one piece rather than over all the regions a tick made dirty, and nothing drawn in
    // a piece reaches out of it.
    for (const auto& [zone, contenu] : morceaux)
    {
        if (! g.clipRegionIntersects (zone))
            continue;
        juce::Graphics::ScopedSaveState garde (g);
        g.reduceClipRegion (zone);
        const auto defilant = contenu == Contenu::historique && couche && preparerHistorique (r, fin);
        const auto courbes = contenu == Contenu::spectre && ! spectreVoix.affiche().empty() ? std::optional (tracerCourbes (r)) : std::nullopt;
        const auto aireFaite = courbes && couche && preparerSpectre (courbes->aire);
        if (defilant)
            dessinerPixelsMilieu (g, historique.image, historique.pixels);
        else if (aireFaite)
            dessinerPixelsMilieu (g, imageSpectre, pixelsSpectre);
        else if (couche)
            dessinerCouche (g);
        else
            dessinerCadre (g);
        switch (contenu)
        {
            case Contenu::spectre:
                if (courbes)
                    dessinerCourbes (g, r, *courbes, aireFaite, xF);
                dessinerMarqueFrequence (g, r, xF);
                if (r.ecoute)
                    dessinerBandeau (g);
                if (! entendu)
                    dessinerInvitation (g);
                break;
            case Contenu::historique:
                if (! defilant)
                    dessinerBarres (g, BarresHistorique::calculer (flux, fin, zoneNiveaux, zoneReduction, r.seuil));
                dessinerSeuil (g, r);
                break;
            case Contenu::lecture: dessinerLecture (g); break;
            case Contenu::cadre: break;
        }
    }
}

// What does not move with the sound (the frame, the sibilance zone, the grids, their
// labels and titles, the legend) is drawn once into an image at the screen's pixel
// scale, and again only when the size, the palette, the scale, Frequency or Listen
// change: redrawing its gradients on every tick would cost most of a tick. Only the
// bands holding the rounded corners need blending; the opaque middle is kept without
// alpha, which an opaque window copies row by row.
bool SibilorEditor::Ecran::preparerCoucheFixe (juce::Graphics& g, const Reglages& r)
{
    const auto echelle = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const CleCouche cle { getWidth(), getHeight(), paletteActuelle, echelle, r.frequence, r.ecoute };
    if (cle == cleCouche && coucheMilieu.isValid())
        return true;
    const auto largeur = juce::roundToInt (static_cast<float> (getWidth()) * echelle);
    const auto hauteur = juce::roundToInt (static_cast<float> (getHeight()) * echelle);
    const auto bande = static_cast<int> (std::ceil (rayonCadre * echelle));
    coucheHaut = coucheMilieu = coucheBas = coucheVoix = {};
    cleCouche = {};
    if (largeur < 1 || hauteur <= 2 * bande)
        return false; // too small for the split: the frame is drawn directly
    juce::Image couche (juce::Image::ARGB, largeur, hauteur, true);
    {
        juce::Graphics gc (couche);
        gc.addTransform (juce::AffineTransform::scale (echelle));
        dessinerCadre (gc);
        dessinerFondSpectre (gc, r);
        dessinerGrilleHistorique (gc);
        dessinerLegende (gc);
    }
    coucheHaut = couche.getClippedImage ({ 0, 0, largeur, bande });
    coucheMilieu = couche.getClippedImage ({ 0, bande, largeur, hauteur - 2 * bande }).convertedToFormat (juce::Image::RGB);
    coucheBas = couche.getClippedImage ({ 0, hauteur - bande, largeur, bande });
    cleCouche = cle;
    echelleCouche = echelle;
    ++rendusCouche;

    // The opaque middle again, with the voice's gradient over the whole spectrum panel.
    coucheVoix = coucheMilieu.createCopy();
    {
        juce::Graphics gv (coucheVoix);
        gv.addTransform (juce::AffineTransform::scale (echelle).translated (0.0f, static_cast<float> (-bande)));
        gv.reduceClipRegion (zoneSpectre.toNearestInt());
        remplirVoix (gv);
        gv.fillRect (zoneSpectre);
    }
    return true;
}

juce::Rectangle<float> SibilorEditor::Ecran::rectangleMilieu() const noexcept
{
    const auto bande = static_cast<float> (coucheHaut.getHeight()) / echelleCouche;
    return { 0.0f, bande, static_cast<float> (getWidth()), static_cast<float> (getHeight()) - 2.0f * bande };
}

void SibilorEditor::Ecran::dessinerCouche (juce::Graphics& g) const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto bande = static_cast<float> (coucheHaut.getHeight()) / echelleCouche;
    const auto clip = g.getClipBounds().toFloat();
    const juce::Rectangle<float> haut { 0.0f, 0.0f, w, bande }, milieu = rectangleMilieu(), bas { 0.0f, h - bande, w, bande };
    if (clip.intersects (haut))
        g.drawImage (coucheHaut, haut);
    if (clip.intersects (milieu))
        g.drawImage (coucheMilieu, milieu);
    if (clip.intersects (bas))
        g.drawImage (coucheBas, bas);
}

void SibilorEditor::Ecran::dessinerPixelsMilieu (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels) const
{
    const auto bande = static_cast<float> (coucheHaut.getHeight());
    const auto e = echelleCouche;
    g.drawImage (image, { static_cast<float> (pixels.getX()) / e, (static_cast<float> (pixels.getY()) + bande) / e,
                           static_cast<float> (pixels.getWidth()) / e, static_cast<float> (pixels.getHeight()) / e });
}

namespace
{
// Moves the pixels of `lignes` left by `decalage` within the columns [debut, fin).
void defilerAGauche (juce::Image& image, juce::Range<int> lignes, int debut, int fin, int decalage)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    lignes = lignes.getIntersectionWith ({ 0, image.getHeight() });
    for (auto y = lignes.getStart(); y < lignes.getEnd(); ++y)
    {
        auto* ligne = pixels.getLinePointer (y);
        std::memmove (ligne + debut * pixels.pixelStride, ligne + (debut + decalage) * pixels.pixelStride,
                      static_cast<size_t> ((fin - debut - decalage) * pixels.pixelStride));
    }
}
} // namespace

std::optional<juce::Rectangle<int>> SibilorEditor::Ecran::pixelsDansMilieu (juce::Rectangle<int> zone) const
{
    if (! coucheMilieu.isValid())
        return std::nullopt;
    const auto pixels = (zone.toFloat() * echelleCouche).getSmallestIntegerContainer().translated (0, -coucheHaut.getHeight());
    if (! coucheMilieu.getBounds().contains (pixels))
        return std::nullopt;
    return pixels;
}

bool SibilorEditor::Ecran::preparerSpectre (const juce::Path& aire)
{
    const auto pixels = pixelsDansMilieu (peintSpectre);
    if (! pixels || ! coucheVoix.isValid())
        return false;
    if (imageSpectre.getBounds() != pixels->withZeroOrigin())
        imageSpectre = juce::Image (juce::Image::RGB, pixels->getWidth(), pixels->getHeight(), false);
    pixelsSpectre = *pixels;
    // As the window would draw them: the layer, then the layer with the voice's
    // gradient inside the voice's area.
    juce::Graphics gs (imageSpectre);
    gs.addTransform (juce::AffineTransform::scale (echelleCouche)
                         .translated (static_cast<float> (-pixels->getX()), static_cast<float> (-(pixels->getY() + coucheHaut.getHeight()))));
    gs.drawImage (coucheMilieu, rectangleMilieu());
    gs.reduceClipRegion (zoneSpectre.toNearestInt());
    gs.reduceClipRegion (aire);
    gs.drawImage (coucheVoix, rectangleMilieu());
    return true;
}

bool SibilorEditor::Ecran::preparerHistorique (const Reglages& r, int32_t fin)
{
    const auto e = echelleCouche;
    const auto gauche = zoneNiveaux.getX() * e, droite = zoneNiveaux.getRight() * e;
    const auto dansMilieu = pixelsDansMilieu (peintHistorique);
    // At other scales a slot is not a whole number of pixels wide: drawn directly.
    if (! dansMilieu || e != std::floor (e) || gauche != std::floor (gauche) || droite != std::floor (droite))
        return false;
    const auto bande = coucheHaut.getHeight();
    const auto pixels = *dansMilieu;
    const auto n = static_cast<int> (zoneNiveaux.getWidth());
    auto& h = historique;
    const auto nouvelles = static_cast<int64_t> (fin) - h.fin;
    const auto aJour = h.image.isValid() && h.pixels == pixels && h.rendusCouche == rendusCouche && h.seuil == r.seuil
                       && nouvelles >= 0 && nouvelles < n;
    if (aJour && nouvelles == 0)
        return true;
    if (! aJour)
    {
        h.image = juce::Image (juce::Image::RGB, pixels.getWidth(), pixels.getHeight(), false);
        h.pixels = pixels;
        h.rendusCouche = rendusCouche;
        h.seuil = r.seuil;
    }
    const auto colonnes = aJour ? static_cast<int> (nouvelles) : n;
    if (aJour)
    {
        // The bars' rows move with their slots; the rows between them hold a title.
        const auto decalage = colonnes * static_cast<int> (e);
        const auto lignes = [&] (const juce::Rectangle<float>& zone)
        {
            const auto z = (zone * e).getSmallestIntegerContainer();
            return juce::Range<int> (z.getY(), z.getBottom()) - (pixels.getY() + bande);
        };
        const auto debut = static_cast<int> (gauche) - pixels.getX(), finColonnes = static_cast<int> (droite) - pixels.getX();
        defilerAGauche (h.image, lignes (zoneNiveaux), debut, finColonnes, decalage);
        defilerAGauche (h.image, lignes (zoneReduction), debut, finColonnes, decalage);
    }
    h.fin = fin;

    // The new slots' columns (all of them when drawn afresh): the layer, then their bars.
    juce::Graphics gh (h.image);
    gh.addTransform (juce::AffineTransform::scale (e).translated (static_cast<float> (-pixels.getX()),
                                                                 static_cast<float> (-(pixels.getY() + bande))));
    if (aJour)
    {
        const auto x = juce::roundToInt (zoneNiveaux.getX()) + n - colonnes;
        gh.reduceClipRegion (juce::Rectangle<int>::leftTopRightBottom (x, peintHistorique.getY(), peintHistorique.getRight(),
                                                                       peintHistorique.getBottom()));
    }
    gh.drawImage (coucheMilieu, rectangleMilieu());
    const auto nouvellesColonnes = zoneNiveaux.withTrimmedLeft (static_cast<float> (n - colonnes));
    dessinerBarresDans (gh, BarresHistorique::calculer (processeur.flux(), fin, nouvellesColonnes, zoneReduction, r.seuil), 0.0f);
    return true;
}

bool SibilorEditor::Ecran::CleCouche::operator== (const CleCouche& autre) const noexcept
{
    return largeur == autre.largeur && hauteur == autre.hauteur && palette == autre.palette && echelle == autre.echelle
           && frequence == autre.frequence && ecoute == autre.ecoute;
}

void SibilorEditor::Ecran::dessinerCadre (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    g.setGradientFill ({ p.fondEcranHaut, 0.0f, 0.0f, p.fondEcranBas, 0.0f, h, false });
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, rayonCadre);
    g.setColour (p.bordureEcran);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), rayonCadre, 1.0f);
}

void SibilorEditor::Ecran::dessinerFondSpectre (juce::Graphics& g, const Reglages& r) const
{
    const auto& p = *paletteActuelle;
    const auto& z = zoneSpectre;
    const auto xF = axesEcran::xFrequence (r.frequence, z);

    g.setGradientFill ({ p.accent.withAlpha (r.ecoute ? 0.16f : 0.1f), xF, 0.0f, p.accent.withAlpha (0.03f), z.getRight(), 0.0f, false });
    g.fillRect (juce::Rectangle<float> (xF, z.getY(), z.getRight() - xF, z.getHeight()));

    dessinerGrilleSpectre (g);

    g.setColour (p.titrePanneau);
    g.setFont (policeTitre (9.0f));
    g.drawText ("SPECTRE DE LA VOIX", juce::Rectangle<float> (z.getX(), z.getY() - 16.0f, 200.0f, 12.0f), juce::Justification::centredLeft, true);
}

void SibilorEditor::Ecran::dessinerGrilleSpectre (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    const auto& z = zoneSpectre;
    g.setFont (police (10.0f));
    for (const auto f : { 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        const auto x = juce::roundToInt (axesEcran::xFrequence (f, z));
        g.setColour (p.grille);
        g.drawVerticalLine (x, z.getY(), z.getBottom());
        g.setColour (p.etiquetteFrequence);
        const auto texte = f < 1000 ? juce::String (f) : juce::String (f / 1000) + "k";
        g.drawText (texte, juce::Rectangle<float> (static_cast<float> (x) - 20.0f, z.getBottom() + 4.0f, 40.0f, 13.0f),
                    juce::Justification::centred, true);
    }
    for (const auto niveau : { -20, -40, -60, -80 })
    {
        const auto y = juce::roundToInt (axesEcran::ySpectre (niveau, z));
        g.setColour (p.grille);
        g.drawHorizontalLine (y, z.getX(), z.getRight());
        g.setColour (p.etiquetteAxe);
        g.drawText (moins (-niveau), juce::Rectangle<float> (z.getX() - 40.0f, static_cast<float> (y) - 7.0f, 34.0f, 13.0f),
                    juce::Justification::centredRight, true);
    }
}

SibilorEditor::Ecran::Chemins SibilorEditor::Ecran::tracerCourbes (const Reglages& r) const
{
    const auto& z = zoneSpectre;
    const auto& niveaux = spectreVoix.affiche();
    const auto n = niveaux.size();
    const auto fs = frequence();
    const auto x = [&] (size_t j) { return z.getX() + static_cast<float> (j); };

    // What the current reduction does to each column, and where that puts the curve.
    // Without a reduction, or while listening, where none is drawn, nothing is dug.
    const auto creux = reductionAffichee > 0.0f && ! r.ecoute;
    std::vector<float> yReduit (n);
    std::vector<bool> creuse (n);
    for (size_t j = 0; j < n; ++j)
    {
        if (! creux)
        {
            yReduit[j] = axesEcran::ySpectre (niveaux[j], z);
            continue;
        }
        // The panel is as many pixels wide as it has columns (one per pixel).
        const auto f = spectreVoix.frequenceColonne (j);
        const auto variation = creuxReduction::variationDb (f, r, reductionAffichee, fs);
        yReduit[j] = axesEcran::ySpectre (niveaux[j] + variation, z);
        creuse[j] = variation < seuilCreuxDb && niveaux[j] > -99.5f;
    }
    const auto yVoix = [&] (size_t j) { return axesEcran::ySpectre (niveaux[j], z); };

    Chemins c;
    auto& [aire, ligne, contourRetire, aireRetiree] = c;
    aire.startNewSubPath (z.getX(), z.getBottom());
    ligne.startNewSubPath (x (0), yVoix (0));
    for (size_t j = 0; j < n; ++j)
    {
        aire.lineTo (x (j), yVoix (j));
        if (j > 0)
            ligne.lineTo (x (j), yVoix (j));
        if (creuse[j])
        {
            if (j > 0 && creuse[j - 1])
                contourRetire.lineTo (x (j), yReduit[j]);
            else
                contourRetire.startNewSubPath (x (j), yReduit[j]);
        }
    }
    aire.lineTo (z.getRight(), z.getBottom());
    aire.closeSubPath();
    // The removed area has a thickness only where the reduced curve lies below the
    // voice's; elsewhere its way there and back along the curve covers nothing, so it
    // is built over the columns from the first to the last that have one.
    size_t premiere = n, derniere = 0;
    for (size_t j = 0; j < n; ++j)
        if (yReduit[j] > yVoix (j))
        {
            premiere = std::min (premiere, j);
            derniere = j;
        }
    if (premiere < n)
    {
        aireRetiree.startNewSubPath (x (premiere), yVoix (premiere));
        for (auto j = premiere + 1; j <= derniere; ++j)
            aireRetiree.lineTo (x (j), yVoix (j));
        for (auto j = derniere + 1; j-- > premiere;)
            aireRetiree.lineTo (x (j), std::max (yVoix (j), yReduit[j]));
        aireRetiree.closeSubPath();
    }
    return c;
}

void SibilorEditor::Ecran::dessinerCourbes (juce::Graphics& g, const Reglages& r, const Chemins& c, bool aireFaite, float xF) const
{
    const auto& p = *paletteActuelle;
    const auto& z = zoneSpectre;
    const auto& [aire, ligne, contourRetire, aireRetiree] = c;

    juce::Graphics::ScopedSaveState garde (g);
    g.reduceClipRegion (z.toNearestInt());
    if (! aireFaite)
    {
        if (coucheVoix.isValid())
        {
            // The layer with the voice's gradient already laid over it, copied inside
            // the voice's area: a copy per pixel rather than a blend of the gradient.
            juce::Graphics::ScopedSaveState aireSeule (g);
            g.reduceClipRegion (aire);
            g.drawImage (coucheVoix, rectangleMilieu());
        }
        else
        {
            remplirVoix (g);
            g.fillPath (aire);
        }
    }
    g.setColour (p.voix.withAlpha (0.75f));
    g.strokePath (ligne, juce::PathStrokeType (traitVoix, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (r.ecoute)
    {
        // Not heard while listening: the part below the Frequency.
        g.setColour (p.fondEcranBas.withAlpha (0.55f));
        g.fillRect (juce::Rectangle<float> (z.getX(), z.getY(), xF - z.getX(), z.getHeight()));
        return;
    }
    // Without a hollow the removed area is thinner than a tenth of a decibel: not drawn.
    if (contourRetire.isEmpty())
        return;
    g.setColour (p.accent.withAlpha (0.55f));
    g.fillPath (aireRetiree);
    g.setColour (p.accent);
    g.strokePath (contourRetire, juce::PathStrokeType (traitRetire, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void SibilorEditor::Ecran::remplirVoix (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    g.setGradientFill ({ p.voix.withAlpha (0.3f), 0.0f, zoneSpectre.getY(), p.voix.withAlpha (0.06f), 0.0f, zoneSpectre.getBottom(), false });
}

void SibilorEditor::Ecran::dessinerMarqueFrequence (juce::Graphics& g, const Reglages& r, float xF) const
{
    const auto& p = *paletteActuelle;
    const auto& z = zoneSpectre;
    g.setColour (p.accent.withAlpha (0.85f));
    traitTirete (g, { xF, z.getY(), xF, z.getBottom() }, 4.0f, 3.0f, 1.2f);

    const auto boite = boiteEtiquetteFrequence (r.frequence);
    g.setColour (p.fondEcranHaut.withAlpha (0.9f));
    boiteArrondie (g, boite, 4.0f);
    g.setColour (p.accent);
    g.setFont (policeEtiquetteFrequence());
    g.drawText (texteFrequence (r.frequence), boite, juce::Justification::centred, true);
}

juce::Rectangle<float> SibilorEditor::Ecran::boiteEtiquetteFrequence (double frequence) const
{
    const auto& z = zoneSpectre;
    const auto xF = axesEcran::xFrequence (frequence, z);
    const auto b = largeurEtiquette (policeEtiquetteFrequence(), texteFrequence (frequence), 12.0f);
    // Flipped to the left of the line when it would pass the panel's right edge.
    const auto x = xF + 5.0f + b > z.getRight() - 2.0f ? xF - 5.0f - b : xF + 5.0f;
    return { x, z.getY() + 3.0f, b, hauteurEtiquetteFrequence };
}

void SibilorEditor::Ecran::dessinerGrilleHistorique (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    const auto& z = zoneHistorique;
    const auto& n = zoneNiveaux;
    const auto& b = zoneReduction;
    const auto etiquette = [&] (const juce::String& texte, float y)
    {
        g.setColour (p.etiquetteAxe);
        g.drawText (texte, juce::Rectangle<float> (z.getX() - 40.0f, y - 7.0f, 34.0f, 13.0f), juce::Justification::centredRight, true);
    };

    g.setFont (police (10.0f));
    for (const auto niveau : { 0, -20, -40, -60 })
    {
        const auto y = juce::roundToInt (axesEcran::yHistorique (niveau, n));
        g.setColour (niveau == 0 ? p.grilleForte : p.grille);
        g.drawHorizontalLine (y, z.getX(), z.getRight());
        etiquette (niveau == 0 ? juce::String ("0") : moins (-niveau), static_cast<float> (y));
    }
    g.setColour (p.titrePanneau);
    g.setFont (policeTitre (9.0f));
    g.drawText ("LES « S » PAR RAPPORT À LA VOIX"_u8, juce::Rectangle<float> (z.getX(), z.getY() - 16.0f, z.getWidth(), 12.0f),
                juce::Justification::centredLeft, true);

    g.setColour (p.grilleForte);
    g.drawHorizontalLine (juce::roundToInt (b.getY()), b.getX(), b.getRight());
    g.setColour (p.grille);
    g.drawHorizontalLine (juce::roundToInt (b.getBottom()), b.getX(), b.getRight());
    g.setFont (police (10.0f));
    etiquette ("0", b.getY());
    etiquette (moins (20), b.getBottom());
    g.setColour (p.titrePanneau);
    g.setFont (policeTitre (9.0f));
    g.drawText ("RÉDUCTION"_u8, juce::Rectangle<float> (z.getX(), b.getY() - 15.0f, 120.0f, 12.0f), juce::Justification::centredLeft, true);
}

namespace
{
// Fills a list of one-column bars a few at a time. The framework sorts every row's
// edges of a list it fills, and a row crossing all 288 bars costs far more sorted at
// once than in short runs. A run ends only where a bar's left edge falls on a whole
// screen pixel, so that no pixel is shared by two runs and the pixels stay the same;
// `decalage` is the display's x in its window.
void remplirBarres (juce::Graphics& g, const juce::RectangleList<float>& barres, float decalage)
{
    constexpr int parPaquet = 16;
    const auto echelle = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::RectangleList<float> paquet;
    paquet.ensureStorageAllocated (2 * parPaquet);
    for (const auto& barre : barres)
    {
        const auto bord = (barre.getX() + decalage) * echelle;
        if (paquet.getNumRectangles() >= parPaquet && bord == std::floor (bord))
        {
            g.fillRectList (paquet);
            paquet.clear();
        }
        paquet.addWithoutMerging (barre);
    }
    if (! paquet.isEmpty())
        g.fillRectList (paquet);
}
} // namespace

void SibilorEditor::Ecran::dessinerBarres (juce::Graphics& g, const BarresHistorique& barres) const
{
    dessinerBarresDans (g, barres, static_cast<float> (getTopLevelComponent()->getLocalPoint (this, juce::Point<int>()).x));
}

// `decalage`: the display's x in what `g` paints.
void SibilorEditor::Ecran::dessinerBarresDans (juce::Graphics& g, const BarresHistorique& barres, float decalage) const
{
    const auto& p = *paletteActuelle;
    g.setColour (p.voix.withAlpha (0.35f));
    remplirBarres (g, barres.sousSeuil, decalage);
    g.setColour (p.accent);
    remplirBarres (g, barres.dessusSeuil, decalage);
    g.setColour (p.accent.withAlpha (0.85f));
    remplirBarres (g, barres.reduction, decalage);
}

void SibilorEditor::Ecran::dessinerSeuil (juce::Graphics& g, const Reglages& r) const
{
    const auto& p = *paletteActuelle;
    const auto& z = zoneHistorique;
    const auto yT = axesEcran::yHistorique (r.seuil, zoneNiveaux);
    g.setColour (p.ligneSeuil.withAlpha (0.85f));
    traitTirete (g, { z.getX(), yT, z.getRight(), yT }, 5.0f, 3.0f, 1.3f);

    const auto texte = "THRESHOLD " + texteSigne (r.seuil) + " dB";
    const auto fonte = policeMono (10.5f, juce::Font::bold);
    const auto b = largeurEtiquette (fonte, texte, 10.0f);
    // Below the line when there is no room above it (Threshold near 0 dB).
    const auto y = zoneNiveaux.getY() + 16.0f > yT - 17.0f ? yT + 3.0f : yT - 17.0f;
    const juce::Rectangle<float> boite (z.getRight() - b, y, b, 14.0f);
    g.setColour (p.fondEcranHaut.withAlpha (0.85f));
    boiteArrondie (g, boite, 3.0f);
    g.setColour (p.ligneSeuil);
    g.setFont (fonte);
    g.drawText (texte, boite, juce::Justification::centred, true);
}

void SibilorEditor::Ecran::dessinerLegende (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    struct Element
    {
        juce::Colour couleur;
        juce::String texte;
    };
    const Element elements[] { { p.voix, "la voix" },
                               { p.accent.withAlpha (0.35f), "la zone des « s »"_u8 },
                               { p.accent, "ce qui est retiré"_u8 } };
    const auto fonte = police (11.5f);
    g.setFont (fonte);
    juce::Rectangle<float> rangee (16.0f, 10.0f, static_cast<float> (getWidth()) - 32.0f, 16.0f);
    for (const auto& e : elements)
    {
        g.setColour (e.couleur);
        g.fillRoundedRectangle (rangee.getX(), rangee.getCentreY() - 4.0f, 8.0f, 8.0f, 2.0f);
        g.setColour (p.texteSecondaire);
        g.drawText (e.texte, rangee.withTrimmedLeft (13.0f),
                    juce::Justification::centredLeft, true);
        // 8 of swatch, 5 of gap, the label, 18 of space.
        rangee.removeFromLeft (std::min (rangee.getWidth(), fonte.getStringWidthFloat (e.texte) + 31.0f));
    }
}

void SibilorEditor::Ecran::dessinerLecture (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    const auto bande = bandeLecture().toFloat();
    const auto active = reductionAffichee > 0.05f;
    const auto texte = texteLecture (active ? -reductionAffichee : 0.0f);
    const auto fonte = policeValeurLecture();
    g.setColour (active ? p.accent : p.texteDiscret);
    g.setFont (fonte);
    g.drawText (texte, bande, juce::Justification::centredRight, true);

    g.setColour (p.texteDiscret);
    g.setFont (policeMotLecture());
    g.drawText (motLecture(), bande.withTrimmedRight (fonte.getStringWidthFloat (texte) + 10.0f),
                juce::Justification::centredRight, true);
}

void SibilorEditor::Ecran::dessinerBandeau (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    const auto boite = boiteBandeau();
    g.setColour (p.fondBandeau);
    g.fillRoundedRectangle (boite, 12.0f);
    g.setColour (p.accent);
    contour (g, boite, 12.0f);
    g.setColour (p.texte);
    g.setFont (policeBandeau());
    g.drawText (texteBandeau(), boite, juce::Justification::centred, true);
}

juce::Rectangle<float> SibilorEditor::Ecran::boiteBandeau() const
{
    // The banner is centred over the spectrum, as wide as the Frequency's travel: at the
    // panel's top it would hide the Frequency tag exactly while the user turns Frequency
    // to listen. It starts below the tag's row (top + 3, 17 high) with a gap of 4.
    constexpr float haut = 3.0f + hauteurEtiquetteFrequence + 4.0f;
    const auto b = largeurEtiquette (policeBandeau(), texteBandeau(), 28.0f);
    return { zoneSpectre.getCentreX() - b / 2.0f, zoneSpectre.getY() + haut, b, 24.0f };
}

void SibilorEditor::Ecran::dessinerInvitation (juce::Graphics& g) const
{
    const auto& p = *paletteActuelle;
    const auto texte = "Joue une voix : ses « s » apparaissent ici, en turquoise."_u8;
    const auto fonte = police (13.0f);
    const auto b = largeurEtiquette (fonte, texte, 36.0f);
    const juce::Rectangle<float> boite (zoneSpectre.getCentreX() - b / 2.0f, zoneSpectre.getCentreY() - 15.0f, b, 30.0f);
    g.setColour (p.fondEcranHaut);
    g.fillRoundedRectangle (boite, 15.0f);
    g.setColour (p.bordure);
    contour (g, boite, 15.0f);
    g.setColour (p.texteSecondaire);
    g.setFont (fonte);
    g.drawText (texte, boite, juce::Justification::centred, true);
}
