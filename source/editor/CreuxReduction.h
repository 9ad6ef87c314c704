#pragma once

#include "dsp/Reglages.h"

// What the display shows of the reduction: the readout's peak hold and the hollow
// that the current reduction digs into the spectrum.
namespace creuxReduction
{
// The readout after one tick: it holds the peak `recente` of the last slots and
// falls by 1 dB per tick; below 0.05 dB it reads 0.
float suivre (float affichee, float recente) noexcept;

// The gain change in dB that a reduction of `reduction` dB makes at frequency `f`:
// the shelf's response in Split, flat in Wide, blended by Mix. 0 when there is none.
double variationDb (double f, const Reglages& reglages, double reduction, double fs) noexcept;
} // namespace creuxReduction
