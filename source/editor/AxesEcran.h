#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

// Where values land in the display's plots. One place for the axes shared by the
// drawing, the history bars and the tests that probe pixels.
namespace axesEcran
{
// Spectrum panel: 50 Hz to 20 kHz, logarithmic.
inline float xFrequence (double f, const juce::Rectangle<float>& zone) noexcept
{
    return zone.getX() + static_cast<float> (std::log (f / 50.0) * zone.getWidth() / std::log (400.0));
}

// Spectrum panel: −100 dB (bottom) to −10 dB (top).
inline float ySpectre (double niveauDb, const juce::Rectangle<float>& zone) noexcept
{
    const auto t = std::clamp ((niveauDb + 100.0) / 90.0, 0.0, 1.0);
    return zone.getBottom() - static_cast<float> (t) * zone.getHeight();
}

// History level plot: −60 dB (bottom) to 0 dB (top).
inline float yHistorique (double niveauDb, const juce::Rectangle<float>& zone) noexcept
{
    const auto t = std::clamp ((niveauDb + 60.0) / 60.0, 0.0, 1.0);
    return zone.getBottom() - static_cast<float> (t) * zone.getHeight();
}

// History reduction strip: a bar hanging from its top line, full height at 20 dB.
inline float hauteurReduction (double reductionDb, const juce::Rectangle<float>& zone) noexcept
{
    return static_cast<float> (std::min (reductionDb, 20.0) / 20.0) * zone.getHeight();
}
} // namespace axesEcran
