#include "MoteurSifflantes.h"

#include "Decibels.h"
#include "Filtre.h"

#include <cmath>

// What the display draws of a Split reduction: the cascade of the two shelf sections has
// the response B (W s) / B (s), B the fourth-order Butterworth polynomial of the band
// split and W^4 the linear gain of the cut, taken at the engine's pre-warped frequency.
double MoteurSifflantes::reponseReductionDb (double f, double fc, double v, double fs) noexcept
{
    if (! (v > 0.0) || ! (f > 0.0) || ! (fc > 0.0))
        return 0.0;

    const auto gain = std::exp (v * -sifflantes::ln10Sur20);
    double w = f / fc;
    if (fs > 0.0)
    {
        if (f >= fs / 2.0)
            return 20.0 * std::log10 (gain);
        w = std::tan (sifflantes::pi * f / fs) / std::tan (sifflantes::pi * sifflantes::coupureBornee (fc, fs) / fs);
    }
    const auto e = std::pow (w, 8.0);
    // Far enough above the corner for w^8 to overflow, the cut is whole (not inf / inf).
    if (std::isinf (e))
        return 20.0 * std::log10 (gain);
    return 10.0 * std::log10 ((gain * gain * e + 1.0) / (e + 1.0));
}
