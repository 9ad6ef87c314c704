#pragma once

#include "editor/BarresHistorique.h"
#include "editor/SibilorEditor.h"
#include "editor/SpectreVoix.h"
#include "theme/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

// The wide display at the top of the window: the voice spectrum with its sibilance
// zone and the hollow of what is removed (left), the last three seconds of sibilance
// against the Threshold with the reduction per slot (right), a legend, the reduction
// readout, the Listen banner and, until a voice is heard, an invitation. A pure reader
// of the processor's metering feed and parameters, refreshed by the editor's timer.
class SibilorEditor::Ecran : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Ecran (SibilorProcessor& p);

    // Every tick of the editor's timer: analyses and repaints what changed.
    void rafraichir();

    struct Changements
    {
        bool lecture = false, spectre = false;
    };
    // The analysis step of a tick: whether the readout and the spectrum changed.
    Changements analyser();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Readers for the tests and the benchmark.
    const std::vector<float>& spectre() const noexcept { return spectreVoix.affiche(); }
    float reduction() const noexcept { return reductionAffichee; }
    int repeints() const noexcept { return nombreRepeints; }
    juce::Rectangle<float> zoneDuSpectre() const noexcept { return zoneSpectre; }
    juce::Rectangle<float> zoneDesNiveaux() const noexcept { return zoneNiveaux; }
    juce::Rectangle<float> zoneDeLaReduction() const noexcept { return zoneReduction; }

    // Where the Frequency tag and the Listen banner are drawn, in the display's coordinates.
    juce::Rectangle<float> boiteEtiquetteFrequence (double frequence) const;
    juce::Rectangle<float> boiteBandeau() const;

private:
    // The spectrum piece's rows that the curves may reach: above them only the fixed
    // layer and the Frequency's marker and tag show, below them the voice's area, the
    // same from tick to tick.
    juce::Range<int> lignesDesCourbes() const noexcept;
    // Whether anything has been heard over the slots shown before `fin`: the invitation
    // shows until then.
    bool aEntendu (int32_t fin) const noexcept;
    double frequence() const noexcept;
    juce::Rectangle<int> bandeLecture() const noexcept;
    // The right end of the readout's band that its texts can reach, which a change of
    // the readout repaints.
    juce::Rectangle<int> zoneLecture() const;
    // Renders the fixed layer when what it shows changed; false when the display is too
    // small for it.
    bool preparerCoucheFixe (juce::Graphics& g, const Reglages& r);
    void dessinerCouche (juce::Graphics& g) const;
    // An image of the layer's middle's pixels `pixels` (at the layer's scale) in its place.
    void dessinerPixelsMilieu (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels) const;
    // Brings the scrolling history up to the slot counter `fin`; false where it cannot
    // stand for the direct drawing.
    bool preparerHistorique (const Reglages& r, int32_t fin);
    void dessinerBarresDans (juce::Graphics& g, const BarresHistorique& barres, float decalage) const;
    juce::Rectangle<float> rectangleMilieu() const noexcept; // where the layer's opaque middle goes
    void remplirVoix (juce::Graphics& g) const; // the gradient under the voice's curve
    void dessinerCadre (juce::Graphics& g) const;
    void dessinerFondSpectre (juce::Graphics& g, const Reglages& r) const;
    void dessinerGrilleSpectre (juce::Graphics& g) const;
    void dessinerGrilleHistorique (juce::Graphics& g) const;
    void dessinerLegende (juce::Graphics& g) const;
    // The spectrum's four paths: the voice's area and line, the outline and area of what
    // is removed.
    struct Chemins
    {
        juce::Path aire, ligne, contourRetire, aireRetiree;
    };
    Chemins tracerCourbes (const Reglages& r) const;
    // `aireFaite`: the voice's area is already in what was drawn under the curves.
    void dessinerCourbes (juce::Graphics& g, const Reglages& r, const Chemins& c, bool aireFaite, float xF) const;
    // Lays the voice's area over the layer in an image of the spectrum panel's pixels;
    // false where it cannot stand for the layer there.
    bool preparerSpectre (const juce::Path& aire);
    // The pixels of the layer's middle that a piece covers, when it lies within it.
    std::optional<juce::Rectangle<int>> pixelsDansMilieu (juce::Rectangle<int> zone) const;
    void dessinerMarqueFrequence (juce::Graphics& g, const Reglages& r, float xF) const;
    void dessinerBarres (juce::Graphics& g, const BarresHistorique& barres) const;
    void dessinerSeuil (juce::Graphics& g, const Reglages& r) const;
    void dessinerLecture (juce::Graphics& g) const;
    void dessinerBandeau (juce::Graphics& g) const;
    void dessinerInvitation (juce::Graphics& g) const;

    // What the fixed layer was drawn for.
    struct CleCouche
    {
        int largeur = 0, hauteur = 0;
        const velmora::theme::Palette* palette = nullptr;
        float echelle = 0.0f;
        float frequence = 0.0f;
        bool ecoute = false;

        bool operator== (const CleCouche& autre) const noexcept;
    };

    SibilorProcessor& processeur;
    SpectreVoix spectreVoix; // the transform, its window, buffers and displayed columns
    int32_t dernierHisto = -1;
    float reductionAffichee = 0.0f;
    int32_t histoLecture = -1; // slot counter at the readout's latest update
    int32_t toursSansCase = 0; // ticks since the slot counter last moved
    Reglages derniersReglages;
    juce::Rectangle<float> zoneSpectre, zoneHistorique, zoneNiveaux, zoneReduction;
    int nombreRepeints = 0;
    juce::Image coucheHaut, coucheMilieu, coucheBas; // the fixed layer: corner bands and opaque middle
    CleCouche cleCouche;
    float echelleCouche = 1.0f;
    juce::Image coucheVoix; // the opaque middle with the voice's gradient over the spectrum
    int rendusCouche = 0;   // how many times the fixed layer was drawn

    // The history panel as the layer's middle with the bars laid over it, at the
    // layer's pixel scale, scrolled by whole pixels as slots come: only the new slots'
    // columns are drawn. It stands for the layer and bars where a slot is a whole
    // number of pixels wide, so that scrolling moves every bar exactly onto the pixels
    // it would be drawn on.
    struct Historique
    {
        juce::Image image;
        juce::Rectangle<int> pixels; // what it covers, in the layer's middle's pixels
        int rendusCouche = -1;
        float seuil = 0.0f;
        int32_t fin = 0; // the slot counter it shows
    };
    Historique historique;
    // The spectrum panel as the layer's middle with the voice's area laid over it, in
    // the layer's pixels: drawn without alpha, its copies inside the area are whole rows
    // rather than a blend per pixel.
    juce::Image imageSpectre;
    juce::Rectangle<int> pixelsSpectre;

    // The display in pieces, each painted under its own clip: the two panels and the
    // readout, which a tick repaints, and the frame around them.
    enum class Contenu
    {
        spectre,
        historique,
        lecture,
        cadre
    };
    struct Morceau
    {
        juce::Rectangle<int> zone;
        Contenu contenu;
    };
    std::vector<Morceau> morceaux;
    juce::Rectangle<int> peintSpectre, peintHistorique;
    juce::Range<int> lignesTour; // lignesDesCourbes at the latest tick
    bool entenduTour = false;  // whether anything had been heard at the latest tick

    JUCE_DECLARE_NON_COPYABLE (Ecran)
};
