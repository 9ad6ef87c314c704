/*
 * Stateless arithmetic for the display: the caller feeds the held reduction back in each tick,
 * then asks for its effect per frequency.
 */
#include "CreuxReduction.h"

#include "dsp/MoteurSifflantes.h"

#include <algorithm>
#include <cmath>

namespace creuxReduction
{
float suivre (float affichee, float recente) noexcept
{
    // A readout of 6 with a recent peak of 2 gives 5.
    const auto r = std::max (affichee - 1.0f, recente);
    return r < 0.05f ? 0.0f : r;
}

double variationDb (double f, const Reglages& reglages, double reduction, double fs) noexcept
{
    if (reduction == 0.0)
        return 0.0;
    const auto brute = reglages.mode == 1
                           ? -reduction
                           : MoteurSifflantes::reponseReductionDb (f, reglages.frequence, reduction, fs > 0.0 ? fs : 48000.0);
    const auto m = std::clamp (static_cast<double> (reglages.mix) / 100.0, 0.0, 1.0);
    // Mix blends linear gains, not decibels: -20 dB at half mix gives 0.55, about -5.2 dB. The
    // floor keeps the logarithm finite at zero gain.
    return 20.0 * std::log10 (std::max (std::pow (10.0, brute / 20.0) * m + (1.0 - m), 0.000001));
}
} // namespace creuxReduction
