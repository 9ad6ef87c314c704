#include "Crete.h"

#include "Voies.h"

#include <algorithm>
#include <cmath>

namespace voies
{
// The compiler keeps a running maximum scalar (its NaN rule is not the one it assumes of
// a vector maximum); SSE2's maxps has that rule with the new values as its first operand
// (it gives the second when the first is NaN), and takes four samples at a time.
float plusGrandeMagnitude (const float* x, int n, float depart) noexcept
{
    auto resultat = depart;
    int k = 0;
#if SIBILOR_VOIES_SSE2
    const auto sansSigne = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto maxima = _mm_set1_ps (depart);
    for (; k + 4 <= n; k += 4)
        maxima = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + k), sansSigne), maxima);
    alignas (16) float quatre[4];
    _mm_store_ps (quatre, maxima);
    for (const auto m : quatre)
        resultat = std::max (resultat, m);
#endif
    for (; k < n; ++k)
        resultat = std::max (resultat, std::abs (x[k]));
    return resultat;
}
} // namespace voies
