#pragma once

#include "editor/TransformeeReelle.h"
#include "processor/FluxMesures.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

// The display's voice spectrum: a 4096-point analysis of the feed's sample ring,
// mapped onto one level per pixel column over 50 Hz to 20 kHz (logarithmic), with
// immediate rises and falls of at most 1.2 dB per tick. Message thread only; the
// work buffers are allocated once, at construction and at layout.
class SpectreVoix
{
public:
    static constexpr int ordre = 12;
    static constexpr int taille = 1 << ordre;
    static constexpr float plancher = -100.0f; // dB, the panel's bottom edge
    static constexpr float chute = 1.2f;       // dB per tick
    static constexpr int toursAvantChute = 3;  // ticks without audio before the fall starts
    static constexpr double frequenceBasse = 50.0;
    static constexpr double etendue = 400.0;   // 20 kHz / 50 Hz

    SpectreVoix();

    // One entry per pixel column; new entries start on the floor, existing ones stay.
    void redimensionner (int colonnes);

    // One tick: a new analysis when the ring moved, otherwise the fall after three
    // still ticks. Returns whether spectreAffiche changed. A rate of 0 or less reads
    // as 48 kHz.
    bool analyser (const FluxMesures& flux, double frequenceEchantillonnage);

    // Frequency at a horizontal position of a panel `largeur` columns wide:
    // 50 · 400^(position / largeur), the exponent clamped to 0..1.
    static double frequenceA (double position, double largeur) noexcept;

    // The level in dB of one column's band [f0, f1] from the magnitudes of bins
    // 0..taille/2: the largest bin in the band, or the bins around its centre when
    // the band is narrower than a bin.
    static float niveauBande (const float* magnitudes, double f0, double f1, double fs) noexcept;

    static double frequenceEffective (double fs) noexcept { return fs > 0.0 ? fs : 48000.0; }

    const std::vector<float>& affiche() const noexcept { return spectreAffiche; }

    // frequenceA (colonne, number of columns), worked out once per layout: the analysis
    // and the hollow need every column's edges on every tick.
    double frequenceColonne (size_t colonne) const noexcept { return bords[colonne]; }

private:
    void colonnesBrutes (double fs) noexcept;
    void lisser() noexcept;
    bool chuter() noexcept;

    TransformeeReelle transformee { ordre };
    std::vector<float> fenetre;    // Hann over 4096 points
    std::vector<float> tamponFft;  // the windowed samples
    std::vector<float> magnitudes; // bins 0 to 2048
    std::vector<float> spectreAffiche;
    std::vector<float> spectreBrut;
    std::vector<double> bords; // frequenceA of columns 0 to n, n the number of columns
    int32_t dernierAnneau = -1;
    int32_t toursSansAudio = 0;
};
