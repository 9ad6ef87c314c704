#pragma once

#include "editor/SibilorEditor.h"
#include "editor/SpectreVoix.h"
#include "theme/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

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
    double frequence() const noexcept;
    juce::Rectangle<int> bandeLecture() const noexcept;
    void dessinerCoucheFixe (juce::Graphics& g, const Reglages& r);
    void dessinerCadre (juce::Graphics& g) const;
    void dessinerFondSpectre (juce::Graphics& g, const Reglages& r) const;
    void dessinerGrilleSpectre (juce::Graphics& g) const;
    void dessinerGrilleHistorique (juce::Graphics& g) const;
    void dessinerLegende (juce::Graphics& g) const;
    void dessinerCourbes (juce::Graphics& g, const Reglages& r, float xF) const;
    void dessinerMarqueFrequence (juce::Graphics& g, const Reglages& r, float xF) const;
    // The history's bars and Threshold line; returns whether anything has been heard.
    bool dessinerBarres (juce::Graphics& g, const Reglages& r) const;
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

    JUCE_DECLARE_NON_COPYABLE (Ecran)
};
