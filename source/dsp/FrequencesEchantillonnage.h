#pragma once

#include <cmath>

// The sample rates Sibilor works at. The tool refuses files outside the range; the
// plug-in cannot refuse its host's rate, so it prepares at the nearest rate it can work
// at: the look-ahead lines, the feed's delay and Auto's capture all grow with the rate,
// and an absurd one (1e12 from a damaged project) would ask for gigabytes.
namespace frequencesEchantillonnage
{
inline constexpr double minimum = 1000.0;  // Hz
inline constexpr double maximum = 768000.0; // Hz

// The rate at which to prepare for `frequence`: above the range the maximum; NaN,
// infinity, zero or negative, which give no rate at all, 48 kHz, the most common one.
inline double utilisable (double frequence) noexcept
{
    if (! std::isfinite (frequence) || frequence <= 0.0)
        return 48000.0;
    return frequence > maximum ? maximum : frequence;
}
} // namespace frequencesEchantillonnage
