#pragma once

#include "Approximations.h"
#include "Voies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

// The state-variable filter sections of the band split and of the Split shelf: their
// coefficients, one step over a lane type, the guard on their states, and the runs that
// only watch the states where the guard would change nothing.
namespace sifflantes
{
inline constexpr double pi = 3.14159265358979323846;

// Damping of the two sections whose cascade is a fourth-order Butterworth response.
inline constexpr std::array<double, 2> amortissements = { 1.8477590650225735,  // 2 cos (pi / 8)
                                                          0.7653668647301796 }; // 2 cos (3 pi / 8)

struct Section
{
    double k, a1, a2, a3;
};

// {ic1, ic2} of one state-variable filter.
struct Etat
{
    double ic1 = 0.0, ic2 = 0.0;
};

// The states of both sections of every channel, [section][canal].
using EtatsSections = std::array<std::array<Etat, 2>, 2>;

// A corner frequency held under 45 % of the rate fs.
inline double coupureBornee (double frequence, double fs)
{
    return std::min (0.45 * fs, frequence);
}

// The corner frequency of a Frequency setting (octaves above 1 kHz).
inline double coupure (double octaves, double fs)
{
    return coupureBornee (1000.0 * std::exp2 (octaves), fs);
}

// a1, a2 and a3 of both sections at the corner frequency fc, lanes at a time: each lane
// may be another sample.
template <class V>
struct CoefficientsSection
{
    V a1, a2, a3;
};

template <class V>
SIBILOR_EN_LIGNE std::array<CoefficientsSection<V>, 2> coefficientsSections (const V& fc, double fs)
{
    const auto g = tangente (V::diffuser (pi) * fc / V::diffuser (fs));
    const auto un = V::diffuser (1.0);
    std::array<CoefficientsSection<V>, 2> resultat;
    for (size_t s = 0; s < amortissements.size(); ++s)
    {
        const auto a1 = un / (un + g * (g + V::diffuser (amortissements[s])));
        const auto a2 = g * a1;
        resultat[s] = { a1, a2, g * a2 };
    }
    return resultat;
}

// Both sections at the corner frequency fc.
inline std::array<Section, 2> sectionsPour (double fc, double fs)
{
    using Une = voies::Scalaires<1>;
    const auto c = coefficientsSections (Une::diffuser (fc), fs);
    std::array<Section, 2> sections;
    for (size_t s = 0; s < sections.size(); ++s)
        sections[s] = { amortissements[s], c[s].a1.v[0], c[s].a2.v[0], c[s].a3.v[0] };
    return sections;
}

// One state-variable filter section over a lane type: the same arithmetic for one
// channel or several side by side.
template <class V>
struct SectionVoies
{
    // With d = x - ic2, the step gives bande = a1 ic1 + a2 d and bas = ic2 + a2 ic1 + a3 d;
    // the new states 2 bande - ic1 and 2 bas - ic2 and the high band x - k bande - bas are
    // taken in the rearranged form ic1' = b1 ic1 + b2 d, ic2' = (b3 ic2 + b2 ic1) + b4 x,
    // haut = a1 d - h ic1 (a1 + a3 + k a2 = 1, as a1 = 1 / (1 + g (g + k))), where each is
    // one product and at most two sums away from the old states: the chain from one sample
    // to the next is that short. They differ from the plain form by rounding only.
    V k, a1, a2, a3, b1, b2, b3, b4, h;

    SIBILOR_EN_LIGNE static SectionVoies depuis (const V& k, const V& a1, const V& a2, const V& a3) noexcept
    {
        const auto un = V::diffuser (1.0);
        const auto deux = V::diffuser (2.0);
        const auto b4 = deux * a3;
        return { k, a1, a2, a3, deux * a1 - un, deux * a2, un - b4, b4, k * a1 + a2 };
    }

    SIBILOR_EN_LIGNE static SectionVoies diffuser (const Section& s) noexcept
    {
        return depuis (V::diffuser (s.k), V::diffuser (s.a1), V::diffuser (s.a2), V::diffuser (s.a3));
    }

    // Section `basse` in the lower half of the lanes, `haute` in the upper one.
    SIBILOR_EN_LIGNE static SectionVoies joindre (const Section& basse, const Section& haute) noexcept
    {
        using M = typename V::Moitie;
        return depuis (V::joindre (M::diffuser (basse.k), M::diffuser (haute.k)),
                       V::joindre (M::diffuser (basse.a1), M::diffuser (haute.a1)),
                       V::joindre (M::diffuser (basse.a2), M::diffuser (haute.a2)),
                       V::joindre (M::diffuser (basse.a3), M::diffuser (haute.a3)));
    }
};

template <class V>
struct EtatVoies
{
    V ic1, ic2;

    static EtatVoies charger (const std::array<Etat, 2>& etats) noexcept
    {
        double ic1[2] = { etats[0].ic1, etats[1].ic1 }, ic2[2] = { etats[0].ic2, etats[1].ic2 };
        return { V::charger (ic1), V::charger (ic2) };
    }

    void ranger (std::array<Etat, 2>& etats) const noexcept
    {
        double v1[2] {}, v2[2] {};
        ic1.ranger (v1);
        ic2.ranger (v2);
        for (size_t c = 0; c < static_cast<size_t> (V::nombre); ++c)
            etats[c] = { v1[c], v2[c] };
    }
};

// The states of both sections of every channel in one lane type: section 0 in the lower
// half of the lanes, section 1 in the upper one.
template <class V>
SIBILOR_EN_LIGNE EtatVoies<V> chargerSections (const EtatsSections& etats) noexcept
{
    using M = typename V::Moitie;
    const auto section0 = EtatVoies<M>::charger (etats[0]);
    const auto section1 = EtatVoies<M>::charger (etats[1]);
    return { V::joindre (section0.ic1, section1.ic1), V::joindre (section0.ic2, section1.ic2) };
}

template <class V>
SIBILOR_EN_LIGNE void rangerSections (const EtatVoies<V>& e, EtatsSections& etats) noexcept
{
    using M = typename V::Moitie;
    EtatVoies<M> { e.ic1.basse(), e.ic2.basse() }.ranger (etats[0]);
    EtatVoies<M> { e.ic1.haute(), e.ic2.haute() }.ranger (etats[1]);
}

template <class V>
struct SortiesVoies
{
    V bande, bas, haut;
};

inline constexpr double etatMaximal = 1e15;
inline constexpr double etatMinimal = 1e-25;

// The guard on a step's new states: a blown-up or non-finite state (not below 1e15, NaN
// included) resets both states; denormal-sized ones are flushed.
struct GardeExacte
{
    template <class V>
    SIBILOR_EN_LIGNE void operator() (const V& ic1, const V& ic2, EtatVoies<V>& e) const noexcept
    {
        const auto abs1 = V::absolue (ic1);
        const auto abs2 = V::absolue (ic2);
        const auto borne = V::diffuser (etatMaximal);
        const auto sain = V::et (V::inferieur (abs1, borne), V::inferieur (abs2, borne));
        const auto plancherEtat = V::diffuser (etatMinimal);
        e.ic1 = V::garder (ic1, V::et (sain, V::pasInferieur (abs1, plancherEtat)));
        e.ic2 = V::garder (ic2, V::et (sain, V::pasInferieur (abs2, plancherEtat)));
    }
};

// Keeps the new states as they are and only watches them, for about half the work of
// the guard: the smallest magnitude, and the sum of all (a NaN or an infinity stays in a
// sum). When the smallest is not under the floor and the sum stays under the bound, the
// guard would have changed no state: the run is the guarded one, bit for bit.
template <class V>
struct GardeSurveillee
{
    V plusPetite, somme;

    // From the states the run starts with.
    SIBILOR_EN_LIGNE explicit GardeSurveillee (const EtatVoies<V>& depart) noexcept
        : plusPetite (V::minimum (V::absolue (depart.ic1), V::absolue (depart.ic2))), somme (V::diffuser (0.0))
    {
    }

    SIBILOR_EN_LIGNE void operator() (const V& ic1, const V& ic2, EtatVoies<V>& e) noexcept
    {
        e.ic1 = ic1;
        e.ic2 = ic2;
        const auto abs1 = V::absolue (ic1);
        const auto abs2 = V::absolue (ic2);
        plusPetite = V::minimum (plusPetite, V::minimum (abs1, abs2));
        somme = somme + (abs1 + abs2);
    }

    SIBILOR_EN_LIGNE bool audessusDuPlancher() const noexcept
    {
        return V::partout (V::pasInferieur (plusPetite, V::diffuser (etatMinimal)));
    }
    SIBILOR_EN_LIGNE bool sansEffet() const noexcept
    {
        return audessusDuPlancher() && V::partout (V::inferieur (somme, V::diffuser (etatMaximal)));
    }
};

// One step of input x through section s from the states e, which the guard updates.
template <class V, class Garde>
SIBILOR_EN_LIGNE SortiesVoies<V> pas (const V& x, const SectionVoies<V>& s, EtatVoies<V>& e, Garde& garde) noexcept
{
    const auto d = x - e.ic2;
    const auto bande = s.a1 * e.ic1 + s.a2 * d;
    const auto bas = e.ic2 + s.a2 * e.ic1 + s.a3 * d;
    const auto haut = s.a1 * d - s.h * e.ic1;
    const auto ic1 = s.b1 * e.ic1 + s.b2 * d;
    const auto ic2 = (s.b3 * e.ic2 + s.b2 * e.ic1) + s.b4 * x;
    garde (ic1, ic2, e);
    return { bande, bas, haut };
}

// Runs passe (etats, garde, reprise) from the states `depart` with the states watched
// rather than guarded, and again from `depart` with the guard (reprise true) where the
// guard would have changed something: when a decaying state falls under the floor at
// the end of a sound, or a non-finite sample came in. The second run must leave what
// the first wrote as the guarded run alone would have. States at zero (silence, a fresh
// start) would be flushed at once: those run with the guard straight away. Returns the
// final states.
template <class V, class Passe>
SIBILOR_EN_LIGNE EtatVoies<V> passeGardee (const EtatVoies<V>& depart, Passe&& passe) noexcept
{
    auto etats = depart;
    GardeSurveillee<V> surveillance (depart);
    const auto surveiller = surveillance.audessusDuPlancher();
    if (surveiller)
    {
        passe (etats, surveillance, std::false_type {});
        if (surveillance.sansEffet())
            return etats;
        etats = depart;
    }
    GardeExacte garde;
    if (surveiller)
        passe (etats, garde, std::true_type {});
    else
        passe (etats, garde, std::false_type {});
    return etats;
}
} // namespace sifflantes
