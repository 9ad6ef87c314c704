#pragma once

#include "Voies.h"

#include <array>
#include <cstdint>
#include <cstring>

// The engine's shortcuts for transcendental functions on the sample path: each is
// exact enough for what it feeds (its bound is stated with it, and a test holds it),
// costs a fraction of the library's function, and is written over the lane types so
// that two or four values take the price of one.
namespace sifflantes
{
// tan x for 0 <= x < pi / 2, within 2 ulp of the library's tan (2.5 ulp of the exact
// value), lanes at a time: a rational approximation on
// [0, pi / 4] and tan x = 1 / tan (pi / 2 - x) above, where pi / 2 - x is exact (the two
// are within a factor of two) and pi / 2 is taken in two parts. The library's tan, which
// must handle every argument, costs several times more, and the coefficients are
// recomputed on every sample while Frequency glides.
template <class V>
SIBILOR_EN_LIGNE V tangente (const V& x)
{
    const auto c = [] (double valeur) SIBILOR_LAMBDA_EN_LIGNE { return V::diffuser (valeur); };
    const auto inverse = V::inferieur (c (0.78539816339744830962), x); // x > pi / 4
    const auto y = V::choisir (inverse, (c (1.5707963267948966) - x) + c (6.123233995736766e-17), x);
    const auto z = y * y;
    const auto p = (c (-1.30936939181383777646e4) * z + c (1.15351664838587416140e6)) * z - c (1.79565251976484877988e7);
    const auto q = (((z + c (1.36812963470692954678e4)) * z - c (1.32089234440210967447e6)) * z
                    + c (2.50083801823357915839e7))
                 * z
                 - c (5.38695755929454629881e7);
    const auto t = y + y * (z * p / q);
    return V::choisir (inverse, c (1.0) / t, t);
}

// e^y for the shelf factor, -0.58 <= y <= 0 (a reduction of at most 20 dB): its Taylor
// series to degree 15 is within 1 ulp of the library's exp there (1.25 ulp of the exact
// value), and a lane type computes two or four at once. e^0 is exactly 1.
inline constexpr std::array<double, 16> inversesFactorielles = []
{
    std::array<double, 16> c {};
    c[0] = 1.0;
    for (size_t k = 1; k < c.size(); ++k)
        c[k] = c[k - 1] / static_cast<double> (k);
    return c;
}();

template <class V>
SIBILOR_EN_LIGNE V exponentielleCourte (const V& y) noexcept
{
    auto somme = V::diffuser (inversesFactorielles.back());
    for (auto k = inversesFactorielles.size() - 1; k-- > 0;)
        somme = somme * y + V::diffuser (inversesFactorielles[k]);
    return somme;
}

// Bounds of log2 of a positive normal ratio, read from its bits: for a mantissa m in
// [1, 2), m - 1 <= log2 m <= (m - 1) / ln 2, so the lower bound is within 0.09 octave
// (0.26 dB) of the exact level and the upper one within 0.45 octave (1.34 dB). (A
// subnormal or an infinite ratio is not held: the detector's are between 1e-42 and 1e42.)
// They decide, without a logarithm, most of the comparisons the detector makes with
// levels in dB; a margin of 0.001 dB covers the rounding of the exact level.
struct Encadrement
{
    double bas, haut; // dB
};

SIBILOR_EN_LIGNE Encadrement encadrerDb (double rapport)
{
    constexpr double dbParOctave = 3.0102999566398120; // 10 log10 (2)
    constexpr double inverseLn2 = 1.4426950408889634;
    constexpr uint64_t bitsMantisse = (uint64_t { 1 } << 52) - 1;
    constexpr uint64_t bitsUn = uint64_t { 1023 } << 52;
    uint64_t bits = 0;
    std::memcpy (&bits, &rapport, sizeof bits);
    const auto exposant = static_cast<double> (static_cast<int> (bits >> 52) - 1023);
    const auto bitsReduits = (bits & bitsMantisse) | bitsUn;
    double mantisse = 1.0;
    std::memcpy (&mantisse, &bitsReduits, sizeof mantisse);
    return { (exposant + (mantisse - 1.0)) * dbParOctave - 0.001,
             (exposant + (mantisse - 1.0) * inverseLn2) * dbParOctave + 0.001 };
}
} // namespace sifflantes
