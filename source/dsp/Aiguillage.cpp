/*
 * Instantiates traiterMorceau for each lane type, with settings fixed or moving, and hands the
 * results out as pairs of function pointers. jeuLePlusLarge finds a usable instruction set through
 * disponible, and traitementsMorceau turns that choice and the channel count into a pair.
 */
#include "Aiguillage.h"

#include "Morceau.h"

namespace sifflantes
{
namespace
{
// A chunk's passes, inlined into one function compiled for the base instruction set and
// one compiled for AVX, where the same SSE2 operations take AVX's three-operand encoding.
template <class Q, bool mouvant>
void morceauBase (Chaine& chaine, const Bloc& bloc, int debut, int n) noexcept
{
    traiterMorceau<Q, mouvant> (chaine, bloc, debut, n);
}

#if SIBILOR_VOIES_AVX
template <class Q, bool mouvant>
SIBILOR_CIBLE_AVX void morceauAvx (Chaine& chaine, const Bloc& bloc, int debut, int n) noexcept
{
    traiterMorceau<Q, mouvant> (chaine, bloc, debut, n);
}
#endif

template <class Q>
TraitementsMorceau base() noexcept
{
    // In the order of the struct's fields: false gives fixe, true gives mouvant.
    return { morceauBase<Q, false>, morceauBase<Q, true> };
}
} // namespace

bool disponible (JeuInstructions jeu) noexcept
{
    switch (jeu)
    {
        case JeuInstructions::scalaire:
            return true;
        case JeuInstructions::sse2:
            return SIBILOR_VOIES_SSE2 == 1;
        case JeuInstructions::avx:
#if SIBILOR_VOIES_AVX
            // Asked of the processor at run time, because a build that contains the AVX functions
            // may run where AVX is absent; SSE2 is settled at compile time.
            return __builtin_cpu_supports ("avx");
#else
            return false;
#endif
    }
    return false;
}

JeuInstructions jeuLePlusLarge() noexcept
{
    for (const auto jeu : { JeuInstructions::avx, JeuInstructions::sse2 })
        if (disponible (jeu))
            return jeu;
    return JeuInstructions::scalaire;
}

// Does not check the processor again, so jeu must have passed disponible: AVX code on a processor
// without it stops on an illegal instruction. A set left out of the build falls to the scalars.
TraitementsMorceau traitementsMorceau (JeuInstructions jeu, bool mono) noexcept
{
    // Two lanes for mono, four for stereo.
    switch (jeu)
    {
#if SIBILOR_VOIES_AVX
        case JeuInstructions::avx:
            if (mono)
                return { morceauAvx<voies::PaireSse2, false>, morceauAvx<voies::PaireSse2, true> };
            return { morceauAvx<voies::QuadrupleAvx, false>, morceauAvx<voies::QuadrupleAvx, true> };
#endif
#if SIBILOR_VOIES_SSE2
        case JeuInstructions::sse2:
            return mono ? base<voies::PaireSse2>() : base<voies::QuadrupleSse2>();
#endif
        default:
            return mono ? base<voies::Scalaires<2>>() : base<voies::Scalaires<4>>();
    }
}
} // namespace sifflantes
