// The engine's inline transcendental functions against the C library's, across the
// ranges the engine feeds them and past their edges, where they hand over to it.

#include "dsp/Transcendantes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{
// One sweep: both functions are evaluated at the same points from `debut` to `fin`, ends included.
struct Cas
{
    std::string nom;
    std::function<double (double)> rapide, reference;
    double debut, fin;
};

// Error relative to b, the reference, so one bound serves for tiny and huge results alike.
double ecartRelatif (double a, double b)
{
    // Exact equality must come first: the log sweep passes through x = 0 (i = 10000: -700 + 700),
    // where both sides give 0 and the division would be 0 / 0.
    if (a == b)
        return 0.0;
    return std::abs (a - b) / std::abs (b);
}
} // namespace

TEST (Transcendantes, aQuelquesUnitesDuDernierChiffreDeLaBibliothequeSurLeurDomaine)
{
    // The ranges follow the engine's arguments: 12 dB of Output is 12 × ln(10) / 20 ≈ 1.382,
    // inside ±1.39, and a corner at 45 % of the rate gives tan an argument of 0.45π ≈ 1.414, under
    // 1.5.
    const Cas cas[] = {
        { "exp, shelf factor", [] (double x) { return transcendantes::exp (x); }, [] (double x) { return std::exp (x); },
          -0.58, 0.0 },
        { "exp, Output gain", [] (double x) { return transcendantes::exp (x); }, [] (double x) { return std::exp (x); },
          -1.39, 1.39 },
        { "exp, past the series", [] (double x) { return transcendantes::exp (x); },
          [] (double x) { return std::exp (x); }, -40.0, 40.0 },
        { "exp2, corner frequency", [] (double x) { return transcendantes::exp2 (x); },
          [] (double x) { return std::exp2 (x); }, 0.0, 15.99 },
        { "exp2, negative", [] (double x) { return transcendantes::exp2 (x); },
          [] (double x) { return std::exp2 (x); }, -10.0, -0.001 },
        { "tan, pre-warping", [] (double x) { return transcendantes::tan (x); },
          [] (double x) { return std::tan (x); }, 1e-6, 1.5 },
        // Arguments e^x, so that the ratios span almost every exponent.
        { "log, power ratios", [] (double x) { return transcendantes::log (std::exp (x)); },
          [] (double x) { return std::log (std::exp (x)); }, -700.0, 700.0 },
    };

    for (const auto& c : cas)
    {
        double pire = 0.0;
        // 20001 points make 20000 equal steps, 0.07 wide for the log case.
        constexpr int points = 20001;
        for (int i = 0; i < points; ++i)
        {
            const auto x = c.debut + (c.fin - c.debut) * i / (points - 1);
            pire = std::max (pire, ecartRelatif (c.rapide (x), c.reference (x)));
        }
        // 1e-14 is about 45 times the double epsilon (2.2e-16).
        EXPECT_LT (pire, 1e-14) << c.nom;
    }
}

TEST (Transcendantes, lesCasLimitesSontCeuxDeLaBibliotheque)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // The smallest positive double, 2^-1074, lies below the normal exponent range.
    const auto denormal = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ (transcendantes::log (0.0), -inf);
    // NaN compares unequal even to itself, hence isnan here.
    EXPECT_TRUE (std::isnan (transcendantes::log (-1.0)));
    EXPECT_EQ (transcendantes::log (inf), inf);
    EXPECT_EQ (transcendantes::log (denormal), std::log (denormal));
    EXPECT_EQ (transcendantes::log (1.0), 0.0);
    EXPECT_TRUE (std::isnan (transcendantes::exp (std::nan (""))));
    EXPECT_EQ (transcendantes::exp (0.0), 1.0);
    EXPECT_EQ (transcendantes::exp2 (3.0), 8.0);
    EXPECT_EQ (transcendantes::tan (0.0), 0.0);
}
