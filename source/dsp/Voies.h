#pragma once

#include <array>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #define SIBILOR_VOIES_SSE2 1
    #include <emmintrin.h>
#else
    #define SIBILOR_VOIES_SSE2 0
#endif

// GCC and Clang on x86 compile single functions for AVX and tell at run time whether
// the processor has it: the same SSE2 operations then take AVX's three-operand encoding
// (fewer register copies), with the same results.
#if SIBILOR_VOIES_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    #define SIBILOR_VOIES_AVX 1
    #define SIBILOR_CIBLE_AVX __attribute__ ((target ("avx")))
#else
    #define SIBILOR_VOIES_AVX 0
    #define SIBILOR_CIBLE_AVX
#endif

// The lane types the engine's per-channel arithmetic is written over: one value per
// channel, and the few operations that arithmetic needs. Each lane does, operation for
// operation, what a scalar double does (packed IEEE operations round exactly like
// scalar ones, and nothing is contracted), so every lane type gives the same output.
namespace voies
{
// N channels as plain doubles, one scalar operation per channel.
template <int N>
struct Scalaires
{
    static constexpr int nombre = N;
    using Masque = std::array<bool, N>;

    std::array<double, N> v;

    static Scalaires diffuser (double x) noexcept
    {
        Scalaires r;
        r.v.fill (x);
        return r;
    }

    static Scalaires charger (const double* p) noexcept
    {
        Scalaires r;
        for (int c = 0; c < N; ++c)
            r.v[static_cast<size_t> (c)] = p[c];
        return r;
    }

    void ranger (double* p) const noexcept
    {
        for (int c = 0; c < N; ++c)
            p[c] = v[static_cast<size_t> (c)];
    }

    template <class Operation>
    static Scalaires chaque (const Scalaires& a, const Scalaires& b, Operation operation) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N; ++c)
            r.v[c] = operation (a.v[c], b.v[c]);
        return r;
    }

    friend Scalaires operator+ (const Scalaires& a, const Scalaires& b) noexcept
    {
        return chaque (a, b, [] (double x, double y) { return x + y; });
    }
    friend Scalaires operator- (const Scalaires& a, const Scalaires& b) noexcept
    {
        return chaque (a, b, [] (double x, double y) { return x - y; });
    }
    friend Scalaires operator* (const Scalaires& a, const Scalaires& b) noexcept
    {
        return chaque (a, b, [] (double x, double y) { return x * y; });
    }

    // a < b lane by lane (false for NaN), its negation, and both.
    static Masque inferieur (const Scalaires& a, const Scalaires& b) noexcept
    {
        Masque m;
        for (size_t c = 0; c < N; ++c)
            m[c] = a.v[c] < b.v[c];
        return m;
    }
    static Masque pasInferieur (const Scalaires& a, const Scalaires& b) noexcept
    {
        Masque m;
        for (size_t c = 0; c < N; ++c)
            m[c] = ! (a.v[c] < b.v[c]);
        return m;
    }
    static Masque et (const Masque& a, const Masque& b) noexcept
    {
        Masque m;
        for (size_t c = 0; c < N; ++c)
            m[c] = a[c] && b[c];
        return m;
    }
    // x where the mask holds, +0 elsewhere.
    static Scalaires garder (const Scalaires& x, const Masque& m) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N; ++c)
            r.v[c] = m[c] ? x.v[c] : 0.0;
        return r;
    }
    static Scalaires absolue (const Scalaires& x) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N; ++c)
            r.v[c] = std::abs (x.v[c]);
        return r;
    }
    // The channels' sum, added from the first channel on.
    static double somme (const Scalaires& x) noexcept
    {
        double s = x.v[0];
        for (size_t c = 1; c < N; ++c)
            s += x.v[c];
        return s;
    }
};

#if SIBILOR_VOIES_SSE2
// Two channels in the two lanes of an SSE2 register (lane 0: channel 0).
struct PaireSse2
{
    static constexpr int nombre = 2;
    using Masque = __m128d;

    __m128d v;

    static PaireSse2 diffuser (double x) noexcept { return { _mm_set1_pd (x) }; }
    // Two scalar loads rather than one packed load: the values usually come from scalar
    // stores just before, which a packed load could not take over without a stall.
    static PaireSse2 charger (const double* p) noexcept { return { _mm_set_pd (p[1], p[0]) }; }
    void ranger (double* p) const noexcept { _mm_storeu_pd (p, v); }

    friend PaireSse2 operator+ (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend PaireSse2 operator- (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend PaireSse2 operator* (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }

    static Masque inferieur (PaireSse2 a, PaireSse2 b) noexcept { return _mm_cmplt_pd (a.v, b.v); }
    static Masque pasInferieur (PaireSse2 a, PaireSse2 b) noexcept { return _mm_cmpnlt_pd (a.v, b.v); }
    static Masque et (Masque a, Masque b) noexcept { return _mm_and_pd (a, b); }
    static PaireSse2 garder (PaireSse2 x, Masque m) noexcept { return { _mm_and_pd (x.v, m) }; }
    static PaireSse2 absolue (PaireSse2 x) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), x.v) }; }
    // Channel 0 + channel 1, as Scalaires adds them.
    static double somme (PaireSse2 x) noexcept
    {
        return _mm_cvtsd_f64 (x.v) + _mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v));
    }
};
#endif
} // namespace voies
