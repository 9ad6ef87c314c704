#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// The transcendental functions of the engine's per-sample and per-coefficient work,
// inline, on the ranges the engine uses them. The C library's versions are calls that
// also save and restore the floating-point environment, which stalls the pipeline on
// every sample. These are Taylor series taken far enough that their truncation stays
// under 1e-16 relative on their range; what remains is a few units of rounding in the
// last place. Outside their range they fall back on the library.
namespace transcendantes
{
namespace detail
{
// 1 / n! for n = 0 ... 16.
constexpr std::array<double, 17> inversesFactorielles = [] {
    std::array<double, 17> c {};
    double factorielle = 1.0;
    for (size_t n = 0; n < c.size(); ++n)
    {
        if (n > 0)
            factorielle *= static_cast<double> (n);
        c[n] = 1.0 / factorielle;
    }
    return c;
}();

// Horner over the coefficients c[debut], c[debut + pas], ..., highest power last.
template <size_t debut, size_t pas, size_t nombre, size_t N>
inline double horner (const std::array<double, N>& c, double x) noexcept
{
    double somme = c[debut + pas * (nombre - 1)];
    for (size_t n = nombre - 1; n-- > 0;)
        somme = somme * x + c[debut + pas * n];
    return somme;
}

// e^x for |x| <= 0.7: the 17th term is under 7e-18 of the result.
inline double expReduite (double x) noexcept
{
    return horner<0, 1, 17> (inversesFactorielles, x);
}

constexpr double ln2 = 0.6931471805599453;
constexpr double racine2 = 1.4142135623730951;
} // namespace detail

// e^x; series for |x| <= 1.4 (squared from x / 2), the library elsewhere.
inline double exp (double x) noexcept
{
    if (std::abs (x) <= 0.7)
        return detail::expReduite (x);
    if (std::abs (x) <= 1.4)
    {
        const auto moitie = detail::expReduite (0.5 * x);
        return moitie * moitie;
    }
    return std::exp (x);
}

// 2^x; series on the fractional part for 0 <= x < 16, the library elsewhere.
inline double exp2 (double x) noexcept
{
    if (! (x >= 0.0 && x < 16.0))
        return std::exp2 (x);
    const auto entier = static_cast<int> (x);
    const auto puissance = static_cast<double> (1 << entier);
    return puissance * detail::expReduite ((x - static_cast<double> (entier)) * detail::ln2);
}

// Natural logarithm of a positive normal number, from m 2^e with m in [1/sqrt 2, sqrt 2]
// and the series of atanh: ln m = 2 (f + f^3/3 + ... + f^19/19), f = (m - 1) / (m + 1),
// |f| <= 0.172. Zero, denormals, infinities and NaN go to the library.
inline double log (double x) noexcept
{
    if (! (x >= 2.2250738585072014e-308 && x <= 1.7976931348623157e308))
        return std::log (x);
    uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    auto exposant = static_cast<int> ((bits >> 52) & 0x7ffu) - 1023;
    bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    double m = 0.0;
    std::memcpy (&m, &bits, sizeof m);
    if (m > detail::racine2)
    {
        m *= 0.5;
        ++exposant;
    }
    const auto f = (m - 1.0) / (m + 1.0);
    const auto f2 = f * f;
    static constexpr std::array<double, 10> inversesImpairs { 1.0,        1.0 / 3.0,  1.0 / 5.0,  1.0 / 7.0,
                                                              1.0 / 9.0,  1.0 / 11.0, 1.0 / 13.0, 1.0 / 15.0,
                                                              1.0 / 17.0, 1.0 / 19.0 };
    const auto lnM = 2.0 * f * detail::horner<0, 1, 10> (inversesImpairs, f2);
    return static_cast<double> (exposant) * detail::ln2 + lnM;
}

// tan x for 0 <= x <= 1.5 as sin x / cos x, each to its 23rd-order term; the library
// elsewhere.
inline double tan (double x) noexcept
{
    if (! (x >= 0.0 && x <= 1.5))
        return std::tan (x);
    static constexpr std::array<double, 12> sinus = [] {
        std::array<double, 12> c {};
        double factorielle = 1.0;
        for (int n = 1; n <= 23; ++n)
        {
            factorielle *= static_cast<double> (n);
            if (n % 2 == 1)
                c[static_cast<size_t> (n / 2)] = ((n / 2) % 2 == 0 ? 1.0 : -1.0) / factorielle;
        }
        return c;
    }();
    static constexpr std::array<double, 13> cosinus = [] {
        std::array<double, 13> c {};
        double factorielle = 1.0;
        c[0] = 1.0;
        for (int n = 1; n <= 24; ++n)
        {
            factorielle *= static_cast<double> (n);
            if (n % 2 == 0)
                c[static_cast<size_t> (n / 2)] = ((n / 2) % 2 == 0 ? 1.0 : -1.0) / factorielle;
        }
        return c;
    }();
    const auto x2 = x * x;
    return x * detail::horner<0, 1, 12> (sinus, x2) / detail::horner<0, 1, 13> (cosinus, x2);
}
} // namespace transcendantes
