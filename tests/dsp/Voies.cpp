// The lane types the engine is written over: each operation of each type gives, lane by
// lane, the bits a scalar double gives, on ordinary numbers and on the ones the guards
// are there for (zeros of both signs, denormals, infinities, NaN).

#include "dsp/Approximations.h"
#include "dsp/Aiguillage.h"
#include "dsp/Voies.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double infini = std::numeric_limits<double>::infinity();
constexpr double pasUnNombre = std::numeric_limits<double>::quiet_NaN();
constexpr int voiesMax = 4;

enum Operation
{
    addition,
    soustraction,
    produit,
    quotient,
    inferieur,
    pasInferieur,
    et,
    garder,
    choisir,
    absolue,
    minimum,
    partout,
    diffuser,
    joindre,
    tangente,
    exponentielle,
    // Only on the channels' lane types (the halves of the engine's).
    borner,
    somme,
    chargerFlottants,
    rangerFlottants,
    nombreOperations
};

const char* const nomsOperations[] = { "+",       "-",         "*",        "/",        "inferieur",
                                       "pasInferieur", "et",    "garder",   "choisir",  "absolue",
                                       "minimum", "partout",   "diffuser", "joindre",  "tangente",
                                       "exponentielleCourte", "borner", "somme", "chargerFlottants",
                                       "rangerFlottants" };
static_assert (std::size (nomsOperations) == nombreOperations);

// The inputs of one group of lanes: two operands, an angle of the tangent's domain, an
// exponent of the short exponential's, a float.
struct Groupe
{
    double a[voiesMax], b[voiesMax], angle[voiesMax], exposant[voiesMax];
    float flottant[voiesMax];
};

// What each operation gives, lane by lane: a mask as 1 or 0, a whole-register answer in
// every lane; the floats rangerFlottants writes are taken as they are (widened here, in
// the same function, GCC 12 at -O2 drops the rounding of two lanes' round trip).
struct Resultats
{
    std::array<std::array<double, voiesMax>, nombreOperations> valeurs;
    std::array<float, voiesMax> flottants;

    std::array<double, voiesMax>& operator[] (size_t o) noexcept { return valeurs[o]; }
    const std::array<double, voiesMax>& operator[] (size_t o) const noexcept { return valeurs[o]; }
};

template <class V, bool deCanaux>
SIBILOR_EN_LIGNE void calculer (const Groupe& g, Resultats& r) noexcept
{
    constexpr auto n = V::nombre;
    const auto a = V::charger (g.a);
    const auto b = V::charger (g.b);
    const auto un = V::diffuser (1.0);
    const auto ranger = [&] (Operation o, const V& v) SIBILOR_LAMBDA_EN_LIGNE { v.ranger (r[o].data()); };
    const auto partoutDe = [&] (Operation o, double valeur)
    {
        for (int l = 0; l < n; ++l)
            r[o][static_cast<size_t> (l)] = valeur;
    };

    ranger (addition, a + b);
    ranger (soustraction, a - b);
    ranger (produit, a * b);
    ranger (quotient, a / b);
    ranger (inferieur, V::garder (un, V::inferieur (a, b)));
    ranger (pasInferieur, V::garder (un, V::pasInferieur (a, b)));
    ranger (et, V::garder (un, V::et (V::inferieur (a, b), V::pasInferieur (b, V::diffuser (0.0)))));
    ranger (garder, V::garder (a, V::inferieur (a, b)));
    ranger (choisir, V::choisir (V::inferieur (a, b), a, b));
    ranger (absolue, V::absolue (a));
    ranger (minimum, V::minimum (a, b));
    partoutDe (partout, V::partout (V::inferieur (a, b)) ? 1.0 : 0.0);
    ranger (diffuser, V::diffuser (g.a[0]));
    if constexpr (n > 1)
        ranger (joindre, V::joindre (a.haute(), b.basse()));
    ranger (tangente, sifflantes::tangente (V::charger (g.angle)));
    ranger (exponentielle, sifflantes::exponentielleCourte (V::charger (g.exposant)));
    if constexpr (deCanaux)
    {
        ranger (borner, V::borner (a, -1.5, 2.0));
        partoutDe (somme, V::somme (a));
        ranger (chargerFlottants, V::chargerFlottants (g.flottant));
        a.rangerFlottants (r.flottants.data());
    }
}

template <class V, bool deCanaux>
void calculerBase (const Groupe& g, Resultats& r) noexcept
{
    calculer<V, deCanaux> (g, r);
}

#if SIBILOR_VOIES_AVX
// The AVX lane type in a function compiled for AVX, as the engine runs it.
SIBILOR_CIBLE_AVX void calculerAvx (const Groupe& g, Resultats& r) noexcept
{
    calculer<voies::QuadrupleAvx, false> (g, r);
}
#endif

// What n lanes must give: each lane-wise operation as one scalar double gives it, and
// the whole-register ones from the lanes' scalar answers.
Resultats reference (const Groupe& g, int n)
{
    Resultats r {};
    for (int l = 0; l < n; ++l)
    {
        const auto ll = static_cast<size_t> (l);
        Groupe seul {};
        seul.a[0] = g.a[l];
        seul.b[0] = g.b[l];
        seul.angle[0] = g.angle[l];
        seul.exposant[0] = g.exposant[l];
        seul.flottant[0] = g.flottant[l];
        Resultats une {};
        calculer<voies::Scalaires<1>, true> (seul, une);
        for (size_t o = 0; o < nombreOperations; ++o)
            r[o][ll] = une[o][0];
        r.flottants[ll] = une.flottants[0];
        r[diffuser][ll] = g.a[0];
        r[joindre][ll] = l < n / 2 ? g.a[l + n / 2] : g.b[l - n / 2];
    }
    auto tous = true;
    auto total = g.a[0];
    for (int l = 0; l < n; ++l)
    {
        tous = tous && g.a[l] < g.b[l];
        if (l > 0)
            total += g.a[l];
    }
    for (int l = 0; l < n; ++l)
    {
        r[partout][static_cast<size_t> (l)] = tous ? 1.0 : 0.0;
        r[somme][static_cast<size_t> (l)] = total;
    }
    return r;
}

// Groups that take every pair of the values below in some lane, with angles and
// exponents from the edges and the inside of their domains.
std::vector<Groupe> groupes (int n)
{
    const double valeurs[] = { 0.0,    -0.0,    1.0,     -1.0,     0.5,   -2.75,  3.14159, 1e-30, -1e-26,
                               1e15,   -3e15,   5e-324,  -2.2250738585072014e-308, 1.7976931348623157e308,
                               1e300, infini, -infini, pasUnNombre };
    const double angles[] = { 0.0, 5e-324, 1e-10, 0.3, 0.78539816339744830962, 0.7853981633974484, 1.0, 1.4137166941154069,
                              1.5707963267948966 };
    const double exposants[] = { 0.0, -1e-300, -1e-12, -0.1, -0.28782313662425573, -0.5, -0.5756462732485115, -0.58 };
    const float flottants[] = { 0.0f, -0.0f, 1.0f, -0.1f, 1e-40f, 3.4028235e38f, std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN() };
    const auto nombreValeurs = std::size (valeurs);
    std::vector<Groupe> liste;
    Groupe g {};
    int l = 0, k = 0;
    for (size_t i = 0; i < nombreValeurs; ++i)
        for (size_t j = 0; j < nombreValeurs; ++j, ++k)
        {
            g.a[l] = valeurs[i];
            g.b[l] = valeurs[j];
            g.angle[l] = angles[static_cast<size_t> (k) % std::size (angles)];
            g.exposant[l] = exposants[static_cast<size_t> (k) % std::size (exposants)];
            g.flottant[l] = flottants[static_cast<size_t> (k) % std::size (flottants)];
            if (++l == n)
            {
                liste.push_back (g);
                l = 0;
            }
        }
    return liste;
}

template <class T>
bool memesBits (T x, T y)
{
    return std::memcmp (&x, &y, sizeof x) == 0;
}

// Every group through `calcul` against the scalar reference, operation by operation.
template <class Calcul>
void comparer (const char* type, int n, bool deCanaux, Calcul&& calcul)
{
    for (const auto& g : groupes (n))
    {
        Resultats obtenus {};
        calcul (g, obtenus);
        const auto attendus = reference (g, n);
        const auto operations = deCanaux ? static_cast<size_t> (nombreOperations) : static_cast<size_t> (borner);
        for (size_t o = 0; o < operations; ++o)
        {
            if (o == joindre && n == 1)
                continue;
            for (size_t l = 0; l < static_cast<size_t> (n); ++l)
            {
                const auto flottant = o == rangerFlottants;
                EXPECT_TRUE (flottant ? memesBits (obtenus.flottants[l], attendus.flottants[l])
                                      : memesBits (obtenus[o][l], attendus[o][l]))
                    << type << ", " << nomsOperations[o] << ", lane " << l << " of a = {" << g.a[0] << ", " << g.a[1]
                    << "...}, b = {" << g.b[0] << ", " << g.b[1]
                    << "...}: " << (flottant ? obtenus.flottants[l] : obtenus[o][l]) << " instead of "
                    << (flottant ? attendus.flottants[l] : attendus[o][l]);
            }
        }
    }
}
} // namespace

TEST (Voies, LesScalairesFontVoieParVoieCeQueFaitUnDouble)
{
    comparer ("Scalaires<2>", 2, true, calculerBase<voies::Scalaires<2>, true>);
    comparer ("Scalaires<4>", 4, true, calculerBase<voies::Scalaires<4>, true>);
}

#if SIBILOR_VOIES_SSE2
TEST (Voies, LaPaireSse2DonneLesBitsDuScalaire)
{
    comparer ("PaireSse2", 2, true, calculerBase<voies::PaireSse2, true>);
}

TEST (Voies, LeQuadrupleSse2DonneLesBitsDuScalaire)
{
    comparer ("QuadrupleSse2", 4, false, calculerBase<voies::QuadrupleSse2, false>);
}
#endif

TEST (Voies, LeQuadrupleAvxDonneLesBitsDuScalaire)
{
#if SIBILOR_VOIES_AVX
    if (! sifflantes::disponible (sifflantes::JeuInstructions::avx))
        GTEST_SKIP() << "this processor has no AVX: the AVX lane type is not checked";
    comparer ("QuadrupleAvx", 4, false, calculerAvx);
#else
    GTEST_SKIP() << "this build has no AVX lane type";
#endif
}
