// The engine's shortcuts for transcendental functions, each held to the bound its comment
// promises over its whole domain, against the library's function in double precision.

#include "dsp/Approximations.h"
#include "dsp/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Une = voies::Scalaires<1>;
constexpr double infini = std::numeric_limits<double>::infinity();
// The true pi / 2 lies slightly above this double, so std::tan is still finite and positive here,
// about 1.6e16.
constexpr double moitiePi = 1.5707963267948966; // the double under pi / 2

// A row of a table: what it covers, and its points.
struct Plage
{
    std::string nom;
    // A function rather than a vector, so that a row's points are built when its turn comes and
    // freed after it.
    std::function<std::vector<double>()> points;
};

// Evenly spaced points with both ends; `nombre` must be positive. With 0, 1 and 4 it gives 0,
// 0.25, 0.5, 0.75, 1 and 1 again: the end is added by itself because rounding may leave the
// computed last point beside it.
std::vector<double> uniformes (double debut, double fin, int nombre)
{
    std::vector<double> p;
    for (int i = 0; i <= nombre; ++i)
        p.push_back (debut + (fin - debut) * static_cast<double> (i) / nombre);
    p.push_back (fin);
    return p;
}

// `nombre` consecutive doubles on each side of x, x included.
std::vector<double> voisins (double x, int nombre)
{
    // Gives 2 * nombre + 1 points, 4001 for 2000. Some may fall outside the domain under test when
    // x is near its edge, so the tests filter them.
    std::vector<double> p { x };
    auto bas = x, haut = x;
    for (int i = 0; i < nombre; ++i)
    {
        bas = std::nextafter (bas, -infini);
        haut = std::nextafter (haut, infini);
        p.push_back (bas);
        p.push_back (haut);
    }
    return p;
}

// Distance of `obtenu` from `reference` in units of the last place of the reference.
double ecartUlp (double obtenu, double reference)
{
    // Equal values return early, which covers a reference of 0 met exactly.
    if (obtenu == reference)
        return 0.0;
    const auto r = std::abs (reference);
    // The unit is the step from the reference to the next double away from zero. For a reference
    // of 1 it is 2^-52, so a result of 1 + 2^-51 is 2 units away.
    return std::abs (obtenu - reference) / (std::nextafter (r, infini) - r);
}

// Keeps the largest gap noted and the point where it occurred. On a tie the earlier point stays,
// and when no gap exceeds 0 `ou` remains 0 without pointing at anything.
struct Pire
{
    double ecart = 0.0, ou = 0.0;

    void noter (double e, double x)
    {
        if (! (e <= ecart))
            ecart = e, ou = x;
    }
};
} // namespace

// Each range has its own worst case and its own check, so a failure names the range and the point;
// the worst over all ranges is kept for the report.
TEST (Approximations, LaTangenteEstAMoinsDe2UlpDeZeroAPiSurDeux)
{
    const Plage plages[] = {
        { "0 and the smallest numbers",
          [] { return std::vector<double> { 0.0, 5e-324, 2.2250738585072014e-308, 1e-300, 1e-100, 1e-20, 1e-10 }; } },
        { "[0, 1e-3]", [] { return uniformes (0.0, 1e-3, 20000); } },
        { "[0, pi / 4]", [] { return uniformes (0.0, 0.78539816339744830962, 400000); } },
        { "around pi / 4, where the formula changes", [] { return voisins (0.78539816339744830962, 2000); } },
        { "[pi / 4, pi / 2)", [] { return uniformes (0.78539816339744830962, std::nextafter (moitiePi, 0.0), 400000); } },
        { "around 0.45 pi, the engine's highest corner", [] { return voisins (0.45 * 3.14159265358979323846, 2000); } },
        { "the last doubles under pi / 2", [] { return voisins (std::nextafter (moitiePi, 0.0), 1000); } },
        { "the double under pi / 2", [] { return std::vector<double> { moitiePi }; } },
    };
    Pire toutes;
    for (const auto& plage : plages)
    {
        Pire pire;
        for (const auto x : plage.points())
        {
            // Drops points outside the domain: of the 1000 neighbours above the last double under
            // pi / 2, the first is moitiePi itself and the other 999 are past it.
            if (! (x >= 0.0 && x <= moitiePi))
                continue;
            pire.noter (ecartUlp (sifflantes::tangente (Une::diffuser (x)).v[0], std::tan (x)), x);
        }
        EXPECT_LE (pire.ecart, 2.0) << plage.nom << ": at x = " << pire.ou;
        toutes.noter (pire.ecart, pire.ou);
    }
    // Written to the test report only; it has no effect on the result.
    RecordProperty ("ulpMaximal", std::to_string (toutes.ecart));
}

TEST (Approximations, LExponentielleCourteEstAMoinsDe1UlpDe0A20dB)
{
    // The shelf takes e^y for y = -V ln 10 / 80, V the reduction from 0 to 20 dB; the
    // comment states its domain as -0.58 <= y <= 0.
    const auto y = [] (double db) { return db * -sifflantes::ln10Sur80; };
    // Turns reductions in dB into the argument y. By the formula above, 20 dB gives about -0.5756,
    // just inside the limit of -0.58. The vector is taken by value, so it can be converted in
    // place and returned.
    const auto enY = [&] (std::vector<double> decibels)
    {
        for (auto& v : decibels)
            v = y (v);
        return decibels;
    };
    const Plage plages[] = {
        { "0 dB", [] { return std::vector<double> { 0.0, -0.0 }; } },
        { "the smallest reductions",
          [&] { return enY ({ 1e-300, 1e-30, 1e-16, 1e-12, 1e-8, 1e-6, 1e-4, 1e-3, 1e-2 }); } },
        { "0 to 20 dB", [&] { return enY (uniformes (0.0, 20.0, 400000)); } },
        { "around 20 dB", [&] { return enY (voisins (20.0, 2000)); } },
        { "y from -0.58 to 0", [] { return uniformes (-0.58, 0.0, 100000); } },
        { "y = -0.58", [] { return voisins (-0.58, 100); } },
    };
    Pire toutes;
    for (const auto& plage : plages)
    {
        Pire pire;
        for (const auto x : plage.points())
        {
            // The 100 neighbours below -0.58 are dropped here, as is whatever rounding pushes out
            // of the range; -0.0 compares equal to 0 and stays.
            if (! (x >= -0.58 && x <= 0.0))
                continue;
            pire.noter (ecartUlp (sifflantes::exponentielleCourte (Une::diffuser (x)).v[0], std::exp (x)), x);
        }
        EXPECT_LE (pire.ecart, 1.0) << plage.nom << ": at y = " << pire.ou;
        toutes.noter (pire.ecart, pire.ou);
    }
    // No reduction must give exactly 1: the tolerance above would accept 1 + 2^-52.
    EXPECT_EQ (sifflantes::exponentielleCourte (Une::diffuser (0.0)).v[0], 1.0);
    RecordProperty ("ulpMaximal", std::to_string (toutes.ecart));
}

TEST (Approximations, LesBornesEnDecibelsContiennentLeNiveauEtEnRestentAMoinsDe045Octave)
{
    // The bounds must hold the exact level (the detector takes its shortcuts on them), the
    // lower one within 0.09 octave (0.26 dB) of it and the upper one within 0.45 octave
    // (1.34 dB). Positive normal ratios: the detector's are between 1e-42 and 1e42.
    const auto geometriques = [] (double debut, double fin, int nombre)
    {
        // Points in equal ratios rather than equal steps, so that each decade gets the same share:
        // 1 to 100 in 2 steps gives 1, 10, 100. Both ends must be positive.
        std::vector<double> p;
        for (int i = 0; i <= nombre; ++i)
            p.push_back (debut * std::pow (fin / debut, static_cast<double> (i) / nombre));
        return p;
    };
    const Plage plages[] = {
        { "the detector's ratios, 1e-42 to 1e42", [&] { return geometriques (1e-42, 1e42, 400000); } },
        { "every mantissa of one octave", [] { return uniformes (1.0, std::nextafter (2.0, 0.0), 400000); } },
        { "around 1 / ln 2 and 2, the bounds' widest points",
          [] { return std::vector<double> { 1.4426950408889634, std::nextafter (2.0, 0.0), 2.0 }; } },
        { "powers of two",
          []
          {
              std::vector<double> p;
              // These exponents run from the smallest normal double, 2^-1022, to the largest power
              // of two a double holds, 2^1023.
              for (int e = -1022; e <= 1023; ++e)
                  p.push_back (std::ldexp (1.0, e));
              return p;
          } },
        { "the smallest normal and the largest finite",
          [] { return std::vector<double> { std::numeric_limits<double>::min(), std::numeric_limits<double>::max() }; } },
        { "all normal ratios, 100 an octave",
          []
          {
              std::vector<double> p;
              // Covers 2046 octaves with 100 points each, 204600 in all; e = 0 and m = 50 gives
              // 1.5. The largest, 1.99 * 2^1023, is still finite.
              for (int e = -1022; e <= 1023; ++e)
                  for (int m = 0; m < 100; ++m)
                      p.push_back (std::ldexp (1.0 + m / 100.0, e));
              return p;
          } },
    };
    // An octave of a power ratio is 10 log10 2, about 3.0103 dB, so the limits are about 0.271 dB
    // below the level and 1.355 dB above it.
    constexpr double borneBasse = 0.09 * 3.0102999566398120, borneHaute = 0.45 * 3.0102999566398120;
    Pire pireBas, pireHaut;
    for (const auto& plage : plages)
    {
        Pire bas, haut;
        for (const auto r : plage.points())
        {
            const auto exact = 10.0 * std::log10 (r);
            const auto e = sifflantes::encadrerDb (r);
            // These two checks cannot be left to the limits below: a bound on the wrong side of
            // the level gives a negative gap, which noter ignores since its worst starts at 0.
            // ASSERT ends the test at the first such ratio.
            ASSERT_LE (e.bas, exact) << plage.nom << ": ratio " << r;
            ASSERT_GE (e.haut, exact) << plage.nom << ": ratio " << r;
            bas.noter (exact - e.bas, r);
            haut.noter (e.haut - exact, r);
        }
        EXPECT_LE (bas.ecart, borneBasse) << plage.nom << ": lower bound at ratio " << bas.ou;
        EXPECT_LE (haut.ecart, borneHaute) << plage.nom << ": upper bound at ratio " << haut.ou;
        // The worst gaps are gathered apart for each side, because the two bounds have different
        // limits.
        pireBas.noter (bas.ecart, bas.ou);
        pireHaut.noter (haut.ecart, haut.ou);
    }
    RecordProperty ("dBSousLeNiveau", std::to_string (pireBas.ecart));
    RecordProperty ("dBAuDessusDuNiveau", std::to_string (pireHaut.ecart));
}
