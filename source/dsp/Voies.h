#pragma once

#include <array>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #define SIBILOR_VOIES_SSE2 1
    #include <emmintrin.h>
    #include <immintrin.h>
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

// The per-sample code over the lane types must be inlined into the sample loop: called
// out of line, a filter step returns its three outputs through memory and the loop runs
// at half speed. Over the AVX lane type it is also what keeps the code right: its
// operations are compiled for AVX, and only code inlined into a function compiled for
// AVX passes their values in AVX registers on both sides. SIBILOR_LAMBDA_EN_LIGNE is the
// same for the lambdas handed to that code.
#if defined(__GNUC__) || defined(__clang__)
    #define SIBILOR_EN_LIGNE __attribute__ ((always_inline)) inline
    #define SIBILOR_LAMBDA_EN_LIGNE __attribute__ ((always_inline))
#elif defined(_MSC_VER)
    #define SIBILOR_EN_LIGNE __forceinline
    #define SIBILOR_LAMBDA_EN_LIGNE
#else
    #define SIBILOR_EN_LIGNE inline
    #define SIBILOR_LAMBDA_EN_LIGNE
#endif

// The lane types the engine's per-channel arithmetic is written over: one value per
// lane, and the few operations that arithmetic needs. Each lane does, operation for
// operation, what a scalar double does (packed IEEE operations round exactly like
// scalar ones, and nothing is contracted), so every lane type gives the same output.
// A type of two or four lanes also splits into its two halves (Moitie) and is joined
// back from them: the filter sections of the channels run side by side that way.
namespace voies
{
// N channels as plain doubles, one scalar operation per channel.
template <int N>
struct Scalaires
{
    static constexpr int nombre = N;
    using Masque = std::array<bool, N>;
    using Moitie = Scalaires<N / 2>;

    std::array<double, N> v;

    static Scalaires joindre (const Moitie& basse, const Moitie& haute) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N / 2; ++c)
        {
            r.v[c] = basse.v[c];
            r.v[c + N / 2] = haute.v[c];
        }
        return r;
    }
    Moitie basse() const noexcept
    {
        Moitie m;
        for (size_t c = 0; c < N / 2; ++c)
            m.v[c] = v[c];
        return m;
    }
    Moitie haute() const noexcept
    {
        Moitie m;
        for (size_t c = 0; c < N / 2; ++c)
            m.v[c] = v[c + N / 2];
        return m;
    }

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

    // Floats in and out (rounded to the nearest float on the way out).
    static Scalaires chargerFlottants (const float* p) noexcept
    {
        Scalaires r;
        for (int c = 0; c < N; ++c)
            r.v[static_cast<size_t> (c)] = static_cast<double> (p[c]);
        return r;
    }
    void rangerFlottants (float* p) const noexcept
    {
        for (int c = 0; c < N; ++c)
            p[c] = static_cast<float> (v[static_cast<size_t> (c)]);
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
    friend Scalaires operator/ (const Scalaires& a, const Scalaires& b) noexcept
    {
        return chaque (a, b, [] (double x, double y) { return x / y; });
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
    // a where the mask holds, b elsewhere.
    static Scalaires choisir (const Masque& m, const Scalaires& a, const Scalaires& b) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N; ++c)
            r.v[c] = m[c] ? a.v[c] : b.v[c];
        return r;
    }
    static Scalaires absolue (const Scalaires& x) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N; ++c)
            r.v[c] = std::abs (x.v[c]);
        return r;
    }
    // a where a < b, else b (so b when either is NaN), as SSE2's minpd.
    static Scalaires minimum (const Scalaires& a, const Scalaires& b) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N; ++c)
            r.v[c] = a.v[c] < b.v[c] ? a.v[c] : b.v[c];
        return r;
    }
    // Whether the mask holds in every lane.
    static bool partout (const Masque& m) noexcept
    {
        for (size_t c = 0; c < N; ++c)
            if (! m[c])
                return false;
        return true;
    }
    // x held within [bas, haut] as std::clamp holds it (a NaN stays NaN).
    static Scalaires borner (const Scalaires& x, double bas, double haut) noexcept
    {
        Scalaires r;
        for (size_t c = 0; c < N; ++c)
        {
            const auto y = haut < x.v[c] ? haut : x.v[c];
            r.v[c] = y < bas ? bas : y;
        }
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
    using Moitie = Scalaires<1>;

    __m128d v;

    static PaireSse2 joindre (Moitie basse, Moitie haute) noexcept { return { _mm_set_pd (haute.v[0], basse.v[0]) }; }
    Moitie basse() const noexcept { return { { _mm_cvtsd_f64 (v) } }; }
    Moitie haute() const noexcept { return { { _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)) } }; }

    static PaireSse2 diffuser (double x) noexcept { return { _mm_set1_pd (x) }; }
    // Two scalar loads rather than one packed load: the values usually come from scalar
    // stores just before, which a packed load could not take over without a stall.
    static PaireSse2 charger (const double* p) noexcept { return { _mm_set_pd (p[1], p[0]) }; }
    void ranger (double* p) const noexcept { _mm_storeu_pd (p, v); }
    static PaireSse2 chargerFlottants (const float* p) noexcept
    {
        return { _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)))) };
    }
    void rangerFlottants (float* p) const noexcept
    {
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (_mm_cvtpd_ps (v)));
    }

    friend PaireSse2 operator+ (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend PaireSse2 operator- (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend PaireSse2 operator* (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend PaireSse2 operator/ (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }

    static Masque inferieur (PaireSse2 a, PaireSse2 b) noexcept { return _mm_cmplt_pd (a.v, b.v); }
    static Masque pasInferieur (PaireSse2 a, PaireSse2 b) noexcept { return _mm_cmpnlt_pd (a.v, b.v); }
    static Masque et (Masque a, Masque b) noexcept { return _mm_and_pd (a, b); }
    static PaireSse2 garder (PaireSse2 x, Masque m) noexcept { return { _mm_and_pd (x.v, m) }; }
    static PaireSse2 choisir (Masque m, PaireSse2 a, PaireSse2 b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (m, a.v), _mm_andnot_pd (m, b.v)) };
    }
    static PaireSse2 absolue (PaireSse2 x) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), x.v) }; }
    static PaireSse2 minimum (PaireSse2 a, PaireSse2 b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    static bool partout (Masque m) noexcept { return _mm_movemask_pd (m) == 3; }
    // minpd and maxpd give their second operand when one is NaN: the order here keeps a NaN.
    static PaireSse2 borner (PaireSse2 x, double bas, double haut) noexcept
    {
        return { _mm_max_pd (_mm_set1_pd (bas), _mm_min_pd (_mm_set1_pd (haut), x.v)) };
    }
    // Channel 0 + channel 1, as Scalaires adds them.
    static double somme (PaireSse2 x) noexcept
    {
        return _mm_cvtsd_f64 (x.v) + _mm_cvtsd_f64 (_mm_unpackhi_pd (x.v, x.v));
    }
};

// Four lanes as two SSE2 pairs (lanes 0-1 in the first).
struct QuadrupleSse2
{
    static constexpr int nombre = 4;
    using Moitie = PaireSse2;
    struct Masque
    {
        __m128d basse, haute;
    };

    PaireSse2 b, h;

    static QuadrupleSse2 joindre (Moitie basse, Moitie haute) noexcept { return { basse, haute }; }
    Moitie basse() const noexcept { return b; }
    Moitie haute() const noexcept { return h; }

    static QuadrupleSse2 diffuser (double x) noexcept { return { PaireSse2::diffuser (x), PaireSse2::diffuser (x) }; }
    static QuadrupleSse2 charger (const double* p) noexcept
    {
        return { PaireSse2::charger (p), PaireSse2::charger (p + 2) };
    }
    void ranger (double* p) const noexcept
    {
        b.ranger (p);
        h.ranger (p + 2);
    }

    friend QuadrupleSse2 operator+ (const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { x.b + y.b, x.h + y.h };
    }
    friend QuadrupleSse2 operator- (const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { x.b - y.b, x.h - y.h };
    }
    friend QuadrupleSse2 operator* (const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { x.b * y.b, x.h * y.h };
    }
    friend QuadrupleSse2 operator/ (const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { x.b / y.b, x.h / y.h };
    }

    static Masque inferieur (const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { PaireSse2::inferieur (x.b, y.b), PaireSse2::inferieur (x.h, y.h) };
    }
    static Masque pasInferieur (const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { PaireSse2::pasInferieur (x.b, y.b), PaireSse2::pasInferieur (x.h, y.h) };
    }
    static Masque et (const Masque& m, const Masque& n) noexcept
    {
        return { PaireSse2::et (m.basse, n.basse), PaireSse2::et (m.haute, n.haute) };
    }
    static QuadrupleSse2 garder (const QuadrupleSse2& x, const Masque& m) noexcept
    {
        return { PaireSse2::garder (x.b, m.basse), PaireSse2::garder (x.h, m.haute) };
    }
    static QuadrupleSse2 choisir (const Masque& m, const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { PaireSse2::choisir (m.basse, x.b, y.b), PaireSse2::choisir (m.haute, x.h, y.h) };
    }
    static QuadrupleSse2 absolue (const QuadrupleSse2& x) noexcept
    {
        return { PaireSse2::absolue (x.b), PaireSse2::absolue (x.h) };
    }
    static QuadrupleSse2 minimum (const QuadrupleSse2& x, const QuadrupleSse2& y) noexcept
    {
        return { PaireSse2::minimum (x.b, y.b), PaireSse2::minimum (x.h, y.h) };
    }
    static bool partout (const Masque& m) noexcept { return PaireSse2::partout (m.basse) && PaireSse2::partout (m.haute); }
};
#endif

#if SIBILOR_VOIES_AVX
// Four lanes in one AVX register (lanes 0-1 in its lower half). Its operations are
// compiled for AVX, and the code over it must be forced inline into a function compiled
// for AVX: a call made without AVX passes AVX vectors another way, so no value of this
// type may cross one. That code also takes the values by reference.
struct QuadrupleAvx
{
    static constexpr int nombre = 4;
    using Moitie = PaireSse2;
    // Wrapped like the values, so that the code over the lanes handles no bare AVX vector
    // (for which the compiler warns of the calling convention).
    struct Masque
    {
        __m256d m;
    };

    __m256d v;

    SIBILOR_CIBLE_AVX static QuadrupleAvx joindre (const Moitie& basse, const Moitie& haute) noexcept
    {
        return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (basse.v), haute.v, 1) };
    }
    SIBILOR_CIBLE_AVX Moitie basse() const noexcept { return { _mm256_castpd256_pd128 (v) }; }
    SIBILOR_CIBLE_AVX Moitie haute() const noexcept { return { _mm256_extractf128_pd (v, 1) }; }

    SIBILOR_CIBLE_AVX static QuadrupleAvx diffuser (double x) noexcept { return { _mm256_set1_pd (x) }; }
    SIBILOR_CIBLE_AVX static QuadrupleAvx charger (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }
    SIBILOR_CIBLE_AVX void ranger (double* p) const noexcept { _mm256_storeu_pd (p, v); }

    SIBILOR_CIBLE_AVX friend QuadrupleAvx operator+ (const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_add_pd (a.v, b.v) };
    }
    SIBILOR_CIBLE_AVX friend QuadrupleAvx operator- (const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_sub_pd (a.v, b.v) };
    }
    SIBILOR_CIBLE_AVX friend QuadrupleAvx operator* (const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_mul_pd (a.v, b.v) };
    }
    SIBILOR_CIBLE_AVX friend QuadrupleAvx operator/ (const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_div_pd (a.v, b.v) };
    }

    // The same predicates as SSE2's cmplt and cmpnlt: ordered, and unordered (true for NaN).
    SIBILOR_CIBLE_AVX static Masque inferieur (const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OS) };
    }
    SIBILOR_CIBLE_AVX static Masque pasInferieur (const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_cmp_pd (a.v, b.v, _CMP_NLT_US) };
    }
    SIBILOR_CIBLE_AVX static Masque et (const Masque& a, const Masque& b) noexcept { return { _mm256_and_pd (a.m, b.m) }; }
    SIBILOR_CIBLE_AVX static QuadrupleAvx garder (const QuadrupleAvx& x, const Masque& m) noexcept
    {
        return { _mm256_and_pd (x.v, m.m) };
    }
    SIBILOR_CIBLE_AVX static QuadrupleAvx choisir (const Masque& m, const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_blendv_pd (b.v, a.v, m.m) };
    }
    SIBILOR_CIBLE_AVX static QuadrupleAvx absolue (const QuadrupleAvx& x) noexcept
    {
        return { _mm256_andnot_pd (_mm256_set1_pd (-0.0), x.v) };
    }
    SIBILOR_CIBLE_AVX static QuadrupleAvx minimum (const QuadrupleAvx& a, const QuadrupleAvx& b) noexcept
    {
        return { _mm256_min_pd (a.v, b.v) };
    }
    SIBILOR_CIBLE_AVX static bool partout (const Masque& m) noexcept { return _mm256_movemask_pd (m.m) == 15; }
};
#endif
} // namespace voies
