#pragma once

#include "processor/FluxMesures.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The history panel's bars for one paint: one pixel column per 10 ms slot, the newest
// complete slot at the right edge. A level bar is split at the Threshold line; the part
// above it is what gets reduced.
struct BarresHistorique
{
    juce::RectangleList<float> sousSeuil;
    juce::RectangleList<float> dessusSeuil;
    juce::RectangleList<float> reduction;
    float creteMax = 0.0f; // largest input peak over the shown slots

    // `fin` is the feed's slot counter; `niveaux` and `bande` the level plot and the
    // reduction strip, whose x and width are the panel's.
    static BarresHistorique calculer (const FluxMesures& flux, int32_t fin, const juce::Rectangle<float>& niveaux,
                                      const juce::Rectangle<float>& bande, float seuilDb);

    // The largest input peak over the `colonnes` slots shown before `fin`.
    static float creteMaximale (const FluxMesures& flux, int32_t fin, int colonnes) noexcept;
};
