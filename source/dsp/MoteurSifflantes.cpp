#include "MoteurSifflantes.h"

#include "FrequencesEchantillonnage.h"

#include "Voies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The per-sample helpers must be inlined into the sample loop: called out of line, each
// filter step returns its three outputs through memory and the loop runs at half speed.
#if defined(__GNUC__) || defined(__clang__)
    #define MOTEUR_EN_LIGNE __attribute__ ((always_inline)) inline
#elif defined(_MSC_VER)
    #define MOTEUR_EN_LIGNE __forceinline
#else
    #define MOTEUR_EN_LIGNE inline
#endif

// The same for the sample loops' lambdas. Over the AVX lane type it is also what keeps
// the code right: its operations are compiled for AVX, and only code inlined into a
// function compiled for AVX passes their values in AVX registers on both sides.
#if defined(__GNUC__) || defined(__clang__)
    #define MOTEUR_LAMBDA_EN_LIGNE __attribute__ ((always_inline))
#else
    #define MOTEUR_LAMBDA_EN_LIGNE
#endif

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double kSection0 = 1.8477590650225735; // 2 cos (pi / 8)
constexpr double kSection1 = 0.7653668647301796; // 2 cos (3 pi / 8)
constexpr double dixSurLn10 = 4.342944819032518; // 10 / ln 10: natural log to dB of power
constexpr double ln10Sur20 = 0.11512925464970229; // dB to natural log of amplitude
constexpr double ln10Sur80 = 0.028782313662425573;

constexpr double puissanceReference = 1e-8; // -80 dB: absolute level of the high band
constexpr double porteDetection = 0.25 * puissanceReference;
constexpr double gardePuissance = 1e12;
constexpr double planchenveloppe = 1e-30;
constexpr double toleranceRelachement = 1e-4;
constexpr double niveauPlancher = -100.0;

double coefficientLissage (double constanteDeTemps, double fs)
{
    return 1.0 - std::exp (-1.0 / (constanteDeTemps * fs));
}

double ouDefaut (float valeur, double defaut)
{
    return std::isnan (valeur) ? defaut : static_cast<double> (valeur);
}

double plancher (double valeur)
{
    return valeur < planchenveloppe ? 0.0 : valeur;
}

// tan x for 0 <= x < pi / 2, within 2 ulp, lanes at a time: a rational approximation on
// [0, pi / 4] and tan x = 1 / tan (pi / 2 - x) above, where pi / 2 - x is exact (the two
// are within a factor of two) and pi / 2 is taken in two parts. The library's tan, which
// must handle every argument, costs several times more, and the coefficients are
// recomputed on every sample while Frequency glides.
template <class V>
MOTEUR_EN_LIGNE V tangente (const V& x)
{
    const auto c = [] (double valeur) MOTEUR_LAMBDA_EN_LIGNE { return V::diffuser (valeur); };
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

// The corner frequency of a Frequency setting (octaves above 1 kHz), held under 45 % of
// the rate.
double coupure (double octaves, double fs)
{
    return std::min (0.45 * fs, 1000.0 * std::exp2 (octaves));
}

// a1, a2 and a3 of both sections (damping k[0] and k[1]) at the corner frequency fc,
// lanes at a time: each lane may be another sample.
template <class V>
struct CoefficientsSection
{
    V a1, a2, a3;
};

template <class V>
MOTEUR_EN_LIGNE std::array<CoefficientsSection<V>, 2> coefficientsSections (const V& fc, double fs,
                                                                          const std::array<double, 2>& k)
{
    const auto g = tangente (V::diffuser (pi) * fc / V::diffuser (fs));
    const auto un = V::diffuser (1.0);
    std::array<CoefficientsSection<V>, 2> resultat;
    for (size_t s = 0; s < k.size(); ++s)
    {
        const auto a1 = un / (un + g * (g + V::diffuser (k[s])));
        const auto a2 = g * a1;
        resultat[s] = { a1, a2, g * a2 };
    }
    return resultat;
}

// Bounds of log2 of a positive ratio, read from its bits: for a mantissa m in [1, 2),
// m - 1 <= log2 m <= (m - 1) / ln 2, so each bound is within 0.45 octave (1.3 dB) of
// the exact value (subnormals and infinity included). They decide, without a logarithm,
// most of the comparisons the detector makes with levels in dB; a margin of 0.001 dB
// covers the rounding of the exact level.
struct Encadrement
{
    double bas, haut; // dB
};

MOTEUR_EN_LIGNE Encadrement encadrerDb (double rapport)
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

// The value as it is, but the compiler may no longer turn the branch that assigns it into
// a select.
MOTEUR_EN_LIGNE double horsSelection (double valeur)
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    asm ("" : "+x"(valeur));
#endif
    return valeur;
}

// The channels of a sample side by side in the look-ahead lines.
constexpr size_t canauxParRetard = 2;

// The high band enters the look-ahead line only when it is a sane number, the others as 0.
template <class V>
MOTEUR_EN_LIGNE V aiguPourRetard (const V& h)
{
    const auto magnitude = V::absolue (h);
    return V::garder (h, V::et (V::pasInferieur (magnitude, V::diffuser (1e-30)),
                                V::inferieur (magnitude, V::diffuser (1e15))));
}

// A non-finite input sample is delayed as silence, so it never reaches the output.
template <class V>
MOTEUR_EN_LIGNE V entreePourRetard (const V& x)
{
    return V::garder (x, V::inferieur (V::absolue (x), V::diffuser (std::numeric_limits<double>::infinity())));
}

// The output is computed in double, where a finite input near the float maximum times
// the Output gain (or the shelf's overshoot) still fits but would round to infinity as
// a float: it is held at the largest float instead. Nothing below that limit changes.
constexpr double sortieMaximale = static_cast<double> (std::numeric_limits<float>::max());

template <class V>
MOTEUR_EN_LIGNE V sortieFinie (const V& sortie)
{
    return V::borner (sortie, -sortieMaximale, sortieMaximale);
}
} // namespace

MoteurSifflantes::MoteurSifflantes()
{
    sections[0] = { kSection0, 1.0, 0.0, 0.0 };
    sections[1] = { kSection0, 1.0, 0.0, 0.0 };
    utiliser (JeuInstructions::sse2);
    utiliser (JeuInstructions::avx);
}

void MoteurSifflantes::preparer (double frequence)
{
    const auto fs = frequencesEchantillonnage::utilisable (frequence);
    frequenceEchantillonnage = fs;

    coefPuissance = coefficientLissage (0.0025, fs);
    coefAttaque = coefficientLissage (0.0005, fs);
    coefRelachement = coefficientLissage (0.02, fs);
    decroissanceTenue = std::pow (10.0, -2.0 / fs);

    sections[0].k = kSection0;
    sections[1].k = kSection1;

    latence = std::max<int32_t> (1, static_cast<int32_t> (std::lround (0.0015 * fs)));
    for (auto* ligne : { &retardEntree, &retardAigu })
        ligne->assign (static_cast<size_t> (latence) * canauxParRetard, 0.0f);

    if (! (std::isfinite (tempsLissage) && tempsLissage > 0.0))
        tempsLissage = 0.0;
    coefLissage = tempsLissage > 0.0 ? coefficientLissage (tempsLissage, fs) : 1.0;

    pret = true;
    etatsDetection = {};
    etatsReduction = {};
    puissanceAiguLissee = puissanceVoixLissee = puissanceVoixTenue = 0.0;
    reductionLissee = 0.0;
    rapportRelatif = 0.0;
    positionRetard = 0;
    lissageActif = false;
    alignerAuProchain = true;
    reductionFinBloc = 0.0f;
}

MoteurSifflantes::Parametrage MoteurSifflantes::cibleDepuis (const Reglages& r) noexcept
{
    // NaN takes the parameter's default, anything else is held within its range.
    const auto borne = [] (float valeur, const plages::Plage& ligne)
    {
        return std::clamp (ouDefaut (valeur, static_cast<double> (ligne.defaut)), static_cast<double> (ligne.min),
                           static_cast<double> (ligne.max));
    };
    Parametrage p {};
    p.seuil = borne (r.seuil, plages::seuil);
    p.octaves = std::log2 (borne (r.frequence, plages::frequence) / 1000.0);
    p.plage = borne (r.plage, plages::plage);
    p.sortie = borne (r.sortie, plages::sortie);
    p.mix = borne (r.mix, plages::mix) / 100.0;
    p.large = r.mode == 1 ? 1.0 : 0.0;
    p.ecoute = r.ecoute ? 1.0 : 0.0;
    return p;
}

bool MoteurSifflantes::memesValeurs (const Parametrage& a, const Parametrage& b) noexcept
{
    // Written with == so that a NaN compares as different.
    return a.seuil == b.seuil && a.octaves == b.octaves && a.plage == b.plage && a.sortie == b.sortie
        && a.mix == b.mix && a.large == b.large && a.ecoute == b.ecoute;
}

bool MoteurSifflantes::memesReglages (const Reglages& a, const Reglages& b) noexcept
{
    // Written with == so that a NaN compares as different.
    return a.seuil == b.seuil && a.frequence == b.frequence && a.plage == b.plage && a.mode == b.mode
        && a.ecoute == b.ecoute && a.sortie == b.sortie && a.mix == b.mix;
}

std::array<double, 2> MoteurSifflantes::amortissements() const noexcept
{
    return { sections[0].k, sections[1].k };
}

void MoteurSifflantes::calculerCoefficients() noexcept
{
    coupureActuelle = coupure (actuels.octaves, frequenceEchantillonnage);
    using Une = voies::Scalaires<1>;
    const auto c = coefficientsSections (Une::diffuser (coupureActuelle), frequenceEchantillonnage, amortissements());
    for (size_t s = 0; s < sections.size(); ++s)
        sections[s] = { sections[s].k, c[s].a1.v[0], c[s].a2.v[0], c[s].a3.v[0] };
}

void MoteurSifflantes::calculerGainSortie() noexcept
{
    gainSortie = std::exp (actuels.sortie * ln10Sur20);
}

void MoteurSifflantes::lisserReglages() noexcept
{
    const auto octavesAvant = actuels.octaves;
    const auto sortieAvant = actuels.sortie;
    bool tousArrives = true;

    const auto lisser = [&] (double& actuel, double cible, double tolerance)
    {
        // An arrived value would step by zero and snap to itself.
        if (actuel == cible)
            return;
        actuel += (cible - actuel) * coefLissage;
        if (std::abs (cible - actuel) < tolerance)
            actuel = cible;
        else
            tousArrives = false;
    };

    lisser (actuels.seuil, cibles.seuil, 1e-5);
    lisser (actuels.octaves, cibles.octaves, 1e-7);
    lisser (actuels.plage, cibles.plage, 1e-5);
    lisser (actuels.sortie, cibles.sortie, 1e-5);
    lisser (actuels.mix, cibles.mix, 1e-7);
    lisser (actuels.large, cibles.large, 1e-7);
    lisser (actuels.ecoute, cibles.ecoute, 1e-7);

    lissageActif = ! tousArrives;
    // The sections follow, for a whole chunk at once (coefficientsDuMorceau).
    if (actuels.octaves != octavesAvant)
        coupureActuelle = coupure (actuels.octaves, frequenceEchantillonnage);
    if (actuels.sortie != sortieAvant)
        calculerGainSortie();
}

MoteurSifflantes::Instantane MoteurSifflantes::instantane() const noexcept
{
    return { sections, actuels.seuil, actuels.plage, gainSortie, actuels.mix, actuels.large, actuels.ecoute };
}

namespace
{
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

    MOTEUR_EN_LIGNE static SectionVoies depuis (const V& k, const V& a1, const V& a2, const V& a3) noexcept
    {
        const auto un = V::diffuser (1.0);
        const auto deux = V::diffuser (2.0);
        const auto b4 = deux * a3;
        return { k, a1, a2, a3, deux * a1 - un, deux * a2, un - b4, b4, k * a1 + a2 };
    }

    MOTEUR_EN_LIGNE static SectionVoies diffuser (const MoteurSifflantes::Section& s) noexcept
    {
        return depuis (V::diffuser (s.k), V::diffuser (s.a1), V::diffuser (s.a2), V::diffuser (s.a3));
    }

    // Section `basse` in the lower half of the lanes, `haute` in the upper one.
    MOTEUR_EN_LIGNE static SectionVoies joindre (const MoteurSifflantes::Section& basse,
                                                 const MoteurSifflantes::Section& haute) noexcept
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

    static EtatVoies charger (const std::array<MoteurSifflantes::Etat, 2>& etats) noexcept
    {
        double ic1[2] = { etats[0].ic1, etats[1].ic1 }, ic2[2] = { etats[0].ic2, etats[1].ic2 };
        return { V::charger (ic1), V::charger (ic2) };
    }

    void ranger (std::array<MoteurSifflantes::Etat, 2>& etats) const noexcept
    {
        double v1[2] {}, v2[2] {};
        ic1.ranger (v1);
        ic2.ranger (v2);
        for (size_t c = 0; c < static_cast<size_t> (V::nombre); ++c)
            etats[c] = { v1[c], v2[c] };
    }
};

// The states of both sections of every channel: section 0 in the lower half of the
// lanes, section 1 in the upper one.
using EtatsSections = std::array<std::array<MoteurSifflantes::Etat, 2>, 2>; // [section][canal]

template <class V>
MOTEUR_EN_LIGNE EtatVoies<V> chargerSections (const EtatsSections& etats) noexcept
{
    using M = typename V::Moitie;
    const auto section0 = EtatVoies<M>::charger (etats[0]);
    const auto section1 = EtatVoies<M>::charger (etats[1]);
    return { V::joindre (section0.ic1, section1.ic1), V::joindre (section0.ic2, section1.ic2) };
}

template <class V>
MOTEUR_EN_LIGNE void rangerSections (const EtatVoies<V>& e, EtatsSections& etats) noexcept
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

constexpr double etatMaximal = 1e15;
constexpr double etatMinimal = 1e-25;

// The guard on a step's new states: a blown-up or non-finite state (not below 1e15, NaN
// included) resets both states; denormal-sized ones are flushed.
struct GardeExacte
{
    template <class V>
    MOTEUR_EN_LIGNE void operator() (const V& ic1, const V& ic2, EtatVoies<V>& e) const noexcept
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
    MOTEUR_EN_LIGNE explicit GardeSurveillee (const EtatVoies<V>& depart) noexcept
        : plusPetite (V::minimum (V::absolue (depart.ic1), V::absolue (depart.ic2))), somme (V::diffuser (0.0))
    {
    }

    MOTEUR_EN_LIGNE void operator() (const V& ic1, const V& ic2, EtatVoies<V>& e) noexcept
    {
        e.ic1 = ic1;
        e.ic2 = ic2;
        const auto abs1 = V::absolue (ic1);
        const auto abs2 = V::absolue (ic2);
        plusPetite = V::minimum (plusPetite, V::minimum (abs1, abs2));
        somme = somme + (abs1 + abs2);
    }

    MOTEUR_EN_LIGNE bool audessusDuPlancher() const noexcept
    {
        return V::partout (V::pasInferieur (plusPetite, V::diffuser (etatMinimal)));
    }
    MOTEUR_EN_LIGNE bool sansEffet() const noexcept
    {
        return audessusDuPlancher() && V::partout (V::inferieur (somme, V::diffuser (etatMaximal)));
    }
};

template <class V, class Garde>
MOTEUR_EN_LIGNE SortiesVoies<V> pas (const V& x, const SectionVoies<V>& s, EtatVoies<V>& e, Garde& garde) noexcept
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
MOTEUR_EN_LIGNE EtatVoies<V> passeGardee (const EtatVoies<V>& depart, Passe&& passe) noexcept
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

// e^y for the shelf factor, -0.58 <= y <= 0 (a reduction of at most 20 dB): its Taylor
// series to degree 15 is within 1 ulp there (0.89 ulp, checked against the library on
// 200 000 points), and a lane type computes two or four at once. e^0 is exactly 1.
constexpr std::array<double, 16> inversesFactorielles = []
{
    std::array<double, 16> c {};
    c[0] = 1.0;
    for (size_t k = 1; k < c.size(); ++k)
        c[k] = c[k - 1] / static_cast<double> (k);
    return c;
}();

template <class V>
MOTEUR_EN_LIGNE V exponentielleCourte (const V& y) noexcept
{
    auto somme = V::diffuser (inversesFactorielles.back());
    for (auto k = inversesFactorielles.size() - 1; k-- > 0;)
        somme = somme * y + V::diffuser (inversesFactorielles[k]);
    return somme;
}

// A section's shelf on a delayed signal: lowers the part above the corner by the factor
// w^2 (w on the band); each lane has its own w and its section's k.
template <class V>
MOTEUR_EN_LIGNE V plateau (const V& x, const SortiesVoies<V>& f, const V& w, const V& k) noexcept
{
    const auto un = V::diffuser (1.0);
    return x + (w * w - un) * f.haut + ((w - un) * k) * f.bande;
}

// The settings of chunk sample k: each its own while they move, else the first for all.
template <bool mouvant, class Tableau>
MOTEUR_EN_LIGNE const MoteurSifflantes::Instantane& reglagesDe (const Tableau& instantanes, int k) noexcept
{
    return instantanes[mouvant ? static_cast<size_t> (k) : 0];
}
} // namespace

MoteurSifflantes::Sorties MoteurSifflantes::pasFiltre (double x, const Section& s, Etat& e) noexcept
{
    using Une = voies::Scalaires<1>;
    EtatVoies<Une> etat { Une::diffuser (e.ic1), Une::diffuser (e.ic2) };
    GardeExacte garde;
    const auto f = pas (Une::diffuser (x), SectionVoies<Une>::diffuser (s), etat, garde);
    e = { etat.ic1.v[0], etat.ic2.v[0] };
    return { f.bande.v[0], f.bas.v[0], f.haut.v[0] };
}

namespace
{
// The detector's state and constants, copied into locals for a chunk: kept in the
// engine's members, every update would go through memory on the sample chain.
struct Detecteur
{
    double coefPuissance, decroissanceTenue, coefAttaque, coefRelachement;
    double puissanceAiguLissee, puissanceVoixLissee, puissanceVoixTenue, reductionLissee;
    double rapportRelatif; // of the last sample: high band over voice power, 0 for none

    // The reduction asked for by the relative and absolute levels (power ratios; the
    // absolute one's bounds in dB), with the logarithms they need.
    static double cibleExacte (double rapportRelatif, double rapportAbsolu, Encadrement absolu, double seuil,
                               double plage) noexcept
    {
        // When the relative term alone is at or under the knee, the overshoot (the lower of
        // the two terms) is too, and the absolute level need not be computed; nor when it is
        // surely above the relative term, which is then the lower.
        const auto depassementRelatif = MoteurSifflantes::niveauRelatifDb (rapportRelatif) - seuil;
        if (! (depassementRelatif > -3.0))
            return 0.0;
        auto depassement = depassementRelatif;
        if (! (absolu.bas > depassementRelatif))
            depassement = std::min (std::log (rapportAbsolu) * dixSurLn10, depassementRelatif);
        if (! (depassement > -3.0))
            return 0.0;
        // 6 dB quadratic knee centred on the threshold.
        if (depassement < 3.0)
            depassement = (depassement + 3.0) * (depassement + 3.0) / 12.0;
        return std::min (plage, depassement);
    }

    // Turns the instantaneous powers (already guarded) into the smoothed reduction (dB).
    // Updates the envelopes, the held voice reference and rapportRelatif.
    MOTEUR_EN_LIGNE double detecter (double aigu, double voix, double seuil, double plage) noexcept
    {
        puissanceAiguLissee = plancher (puissanceAiguLissee + (aigu - puissanceAiguLissee) * coefPuissance);
        puissanceVoixLissee = plancher (puissanceVoixLissee + (voix - puissanceVoixLissee) * coefPuissance);
        puissanceVoixTenue = plancher (std::max (puissanceVoixTenue * decroissanceTenue, puissanceVoixLissee));

        const auto reference = std::max (0.1 * puissanceVoixTenue, puissanceVoixLissee);
        const auto p = puissanceAiguLissee;
        double cible = 0.0;
        rapportRelatif = 0.0;

        if (reference > 0.0 && p > 0.0)
        {
            rapportRelatif = p / reference;

            // The logarithms are taken only where the relative level may reach the knee:
            // a ratio whose upper bound stays under it gives no reduction, as the exact
            // test would find.
            const auto relatif = encadrerDb (rapportRelatif);
            if (p > porteDetection && plage > 0.0 && relatif.haut > seuil - 3.0)
            {
                const auto rapportAbsolu = p / puissanceReference;
                const auto absolu = encadrerDb (rapportAbsolu);
                // Nor where both terms are surely at or above Range: the reduction is then
                // Range itself (the knee only raises an overshoot). On sibilant speech that
                // is most of the samples that reach the knee.
                if (relatif.bas - seuil >= plage && absolu.bas >= plage)
                    cible = plage;
                else
                    cible = cibleExacte (rapportRelatif, rapportAbsolu, absolu, seuil, plage);
            }
        }

        const auto coef = cible > reductionLissee ? coefAttaque : coefRelachement;
        reductionLissee += (cible - reductionLissee) * coef;
        // Arriving within the tolerance is rare while the target moves, and changes nothing
        // while it holds: as a branch, this test stays off the chain from one sample's
        // reduction to the next (as a select, it added a third to that chain).
        if (std::abs (cible - reductionLissee) < toleranceRelachement)
            reductionLissee = horsSelection (cible);
        return reductionLissee;
    }
};
} // namespace

// The sections of each sample of a moving chunk, from its corner frequency, lanes at a
// time: out of the smoothing's loop, the divisions and tangents of several samples
// overlap. (The table has room for a last incomplete group.)
template <class V>
MOTEUR_EN_LIGNE void MoteurSifflantes::coefficientsDuMorceau (int n) noexcept
{
    const auto k = amortissements();
    for (int j = 0; j < n; j += V::nombre)
    {
        const auto c = coefficientsSections (V::charger (coupuresMorceau.data() + j), frequenceEchantillonnage, k);
        double valeurs[2][3][V::nombre];
        for (size_t s = 0; s < k.size(); ++s)
        {
            c[s].a1.ranger (valeurs[s][0]);
            c[s].a2.ranger (valeurs[s][1]);
            c[s].a3.ranger (valeurs[s][2]);
        }
        for (int l = 0; l < V::nombre && j + l < n; ++l)
            for (size_t s = 0; s < k.size(); ++s)
                instantanes[static_cast<size_t> (j + l)].sections[s] = { k[s], valeurs[s][0][l], valeurs[s][1][l],
                                                                          valeurs[s][2][l] };
    }
    sections = instantanes[static_cast<size_t> (n - 1)].sections;
}

// One chunk in three passes over its samples: the detection band split of every
// channel and the look-ahead lines; the detector shared by the channels; then the
// reduction (Split shelves or Wide gain), Mix, Output and Listen on the delayed signal.
// Each pass keeps its state in locals and carries only short chains from sample to
// sample, so the processor overlaps many samples of a pass; in one loop the chain of a
// sample, from its input through the detector's logarithms to its output, was too long
// for that.
//
// The two filter sections of the band split run side by side in one lane type Q twice
// as wide as the channels: at step j its lower half is section 0 on sample j, its upper
// half section 1 on section 0's output of sample j - 1, from the step before. A chunk of
// n samples takes n + 1 steps; the first leaves section 1's state as it was (it has no
// input yet) and the last leaves section 0's.
template <class Q, bool mouvant>
MOTEUR_EN_LIGNE void MoteurSifflantes::traiterMorceau (float* const* canaux, int debut, int n, float* reductionDb,
                                                       float* puissanceAigu, double* rapportsRelatifs) noexcept
{
    using V = typename Q::Moitie;
    constexpr auto nombre = V::nombre;
    constexpr double echelleMoyenne = 1.0 / nombre;
    auto& t = tamponMorceau;

    if constexpr (mouvant)
        coefficientsDuMorceau<Q> (n);

    const auto& premier = reglagesDe<false> (instantanes, 0);
    [[maybe_unused]] const auto sectionsFixes = SectionVoies<Q>::joindre (premier.sections[0], premier.sections[1]);
    // (The fixed ones by reference: a copy of them on every step went through memory.)
    const auto sectionsDuPas = [&] (int j) MOTEUR_LAMBDA_EN_LIGNE -> decltype (auto)
    {
        if constexpr (mouvant)
            return SectionVoies<Q>::joindre (instantanes[static_cast<size_t> (std::min (j, n - 1))].sections[0],
                                             instantanes[static_cast<size_t> (std::max (j - 1, 0))].sections[1]);
        else
            return (sectionsFixes);
    };
    // A step where only one half of the lanes has input keeps the other half's state. The
    // masks of the halves: 0 in the lower lanes and 1 in the upper, compared with 1/2.
    const auto numeroMoitie = Q::joindre (V::diffuser (0.0), V::diffuser (1.0));
    const auto moitieBasse = Q::inferieur (numeroMoitie, Q::diffuser (0.5));
    const auto moitieHaute = Q::pasInferieur (numeroMoitie, Q::diffuser (0.5));
    const auto garderMoitie = [&] (EtatVoies<Q>& etat, const EtatVoies<Q>& avant,
                                   bool basseActive) MOTEUR_LAMBDA_EN_LIGNE
    {
        const auto& nouveaux = basseActive ? moitieBasse : moitieHaute;
        etat.ic1 = Q::choisir (nouveaux, etat.ic1, avant.ic1);
        etat.ic2 = Q::choisir (nouveaux, etat.ic2, avant.ic2);
    };
    // Runs the n + 1 steps of a chunk over the sections' states: the lower half takes
    // entreeDe (j), the upper half the lower half's output of the step before;
    // calcul (j, entree) gives the step's output, and rendre (k, sortie) receives the upper
    // half's, that of sample k.
    const auto parcourir = [n, &garderMoitie] (EtatVoies<Q>& etats, auto&& entreeDe, auto&& calcul,
                                                auto&& rendre) MOTEUR_LAMBDA_EN_LIGNE
    {
        auto retenue = V::diffuser (0.0);
        const auto etape = [&] (int j, auto basse, auto haute) MOTEUR_LAMBDA_EN_LIGNE
        {
            constexpr bool avecBasse = decltype (basse)::value, avecHaute = decltype (haute)::value;
            const auto avant = etats;
            const auto entree = Q::joindre (avecBasse ? entreeDe (j) : V::diffuser (0.0), retenue);
            const auto sortie = calcul (j, entree);
            if constexpr (avecHaute)
                rendre (j - 1, sortie.haute());
            if constexpr (! (avecBasse && avecHaute))
                garderMoitie (etats, avant, avecBasse);
            retenue = sortie.basse();
        };
        etape (0, std::true_type {}, std::false_type {});
        for (int j = 1; j < n; ++j)
            etape (j, std::true_type {}, std::true_type {});
        etape (n, std::false_type {}, std::true_type {});
    };

    // Detection band split, powers, look-ahead lines.
    {
        // The look-ahead lines' addresses and length in locals: the stores into the
        // lines could otherwise be taken for writes to the engine's members.
        auto* const ligneEntree = retardEntree.data();
        auto* const ligneAigu = retardAigu.data();
        const auto longueurLignes = latence;
        const auto entreeDe = [&] (int k) MOTEUR_LAMBDA_EN_LIGNE
        {
            double entree[nombre];
            for (int c = 0; c < nombre; ++c)
                entree[c] = static_cast<double> (canaux[c][debut + k]);
            return V::charger (entree);
        };
        auto position = positionRetard;
        // A second run (reprise) redoes what depends on the high band: the powers, and the
        // high band's line, whose samples written within the chunk it reads again. The
        // input's line holds the right samples already.
        const auto separer = [&] (EtatVoies<Q>& etats, auto& garde, auto reprise) MOTEUR_LAMBDA_EN_LIGNE
        {
            constexpr bool seconde = decltype (reprise)::value;
            position = positionRetard;
            // Sample k's high band h (section 1's output).
            const auto rendre = [&] (int k, const V& h) MOTEUR_LAMBDA_EN_LIGNE
            {
                const auto kk = static_cast<size_t> (k);
                const auto x = entreeDe (k);
                auto aigu = V::somme (h * h) * echelleMoyenne;
                auto voix = V::somme (x * x) * echelleMoyenne;
                if (! (aigu < gardePuissance) || ! (voix < gardePuissance))
                    aigu = voix = 0.0;
                t.aigu[kk] = aigu;
                t.voix[kk] = voix;

                auto* const entreeRetardee = ligneEntree + static_cast<size_t> (position) * canauxParRetard;
                auto* const aiguRetarde = ligneAigu + static_cast<size_t> (position) * canauxParRetard;
                if constexpr (! seconde)
                {
                    V::chargerFlottants (entreeRetardee).ranger (t.entreeRetardee[kk].data());
                    entreePourRetard (x).rangerFlottants (entreeRetardee);
                }
                if (! seconde || k >= longueurLignes)
                    V::chargerFlottants (aiguRetarde).ranger (t.aiguRetarde[kk].data());
                aiguPourRetard (h).rangerFlottants (aiguRetarde);
                if (++position >= longueurLignes)
                    position = 0;
            };
            parcourir (
                etats, entreeDe,
                [&] (int j, const Q& entree) MOTEUR_LAMBDA_EN_LIGNE
                { return pas (entree, sectionsDuPas (j), etats, garde).haut; },
                rendre);
        };

        rangerSections (passeGardee (chargerSections<Q> (etatsDetection), separer), etatsDetection);
        positionRetard = position;
    }

    // The detector, then the shelf factor W = 10^(-V / 80) of each reduction V (dB).
    {
        Detecteur d { coefPuissance,       decroissanceTenue,  coefAttaque,     coefRelachement, puissanceAiguLissee,
                      puissanceVoixLissee, puissanceVoixTenue, reductionLissee, rapportRelatif };
        for (int k = 0; k < n; ++k)
        {
            const auto& r = reglagesDe<mouvant> (instantanes, k);
            const auto i = debut + k;
            const auto kk = static_cast<size_t> (k);
            const auto reduction = d.detecter (t.aigu[kk], t.voix[kk], r.seuil, r.plage);
            t.reduction[kk] = reduction;

            if (reductionDb != nullptr)
                reductionDb[i] = static_cast<float> (reduction);
            if (puissanceAigu != nullptr)
                puissanceAigu[i] = static_cast<float> (t.aigu[kk]);
            if (rapportsRelatifs != nullptr)
                rapportsRelatifs[i] = d.rapportRelatif;
        }
        // Off the detector's chain, lanes at a time (the table has room for a last
        // incomplete group).
        for (int k = 0; k < n; k += Q::nombre)
        {
            const auto reduction = Q::charger (t.reduction.data() + k);
            exponentielleCourte (reduction * Q::diffuser (-ln10Sur80)).ranger (t.facteurW.data() + k);
        }
        puissanceAiguLissee = d.puissanceAiguLissee;
        puissanceVoixLissee = d.puissanceVoixLissee;
        puissanceVoixTenue = d.puissanceVoixTenue;
        reductionLissee = d.reductionLissee;
        rapportRelatif = d.rapportRelatif;
    }

    // Reduction, Mix, Output and Listen on the delayed signal.
    {
        // Each half's shelf: section 0 with sample j's factor, section 1 with sample j - 1's.
        const auto plateauDuPas = [&] (int j, const Q& entree, const SortiesVoies<Q>& f,
                                       const SectionVoies<Q>& s) MOTEUR_LAMBDA_EN_LIGNE
        {
            const auto w = Q::joindre (V::diffuser (t.facteurW[static_cast<size_t> (std::min (j, n - 1))]),
                                       V::diffuser (t.facteurW[static_cast<size_t> (std::max (j - 1, 0))]));
            return plateau (entree, f, w, s.k);
        };
        // Sample k's output from its Split result y1 (both sections' shelves).
        const auto sortir = [&] (int k, const V& y1) MOTEUR_LAMBDA_EN_LIGNE
        {
            const auto& r = reglagesDe<mouvant> (instantanes, k);
            const auto i = debut + k;
            const auto kk = static_cast<size_t> (k);
            const auto w = t.facteurW[kk];
            const auto xd = V::charger (t.entreeRetardee[kk].data());
            const auto hd = V::charger (t.aiguRetarde[kk].data());

            const auto gain = V::diffuser (r.gainSortie);
            auto sortie = xd * gain;
            if (t.reduction[kk] > 0.0)
            {
                const auto differenceSplit = y1 - xd;
                const auto differenceWide = V::diffuser (w * w * (w * w) - 1.0) * xd;
                const auto difference = differenceSplit + V::diffuser (r.large) * (differenceWide - differenceSplit);
                sortie = (xd + V::diffuser (r.mix) * difference) * gain;
            }

            // Listen: the monitored high band, without reduction or Output gain.
            if (r.ecoute >= 1.0)
                sortie = hd;
            else if (r.ecoute > 0.0)
                sortie = sortie + (hd - sortie) * V::diffuser (r.ecoute);

            float sorties[nombre];
            sortieFinie (sortie).rangerFlottants (sorties);
            for (int c = 0; c < nombre; ++c)
                canaux[c][i] = sorties[c];
        };

        // A second run writes every output again.
        const auto reduire = [&] (EtatVoies<Q>& etats, auto& garde, auto) MOTEUR_LAMBDA_EN_LIGNE
        {
            parcourir (
                etats,
                [&] (int j) MOTEUR_LAMBDA_EN_LIGNE
                { return V::charger (t.entreeRetardee[static_cast<size_t> (j)].data()); },
                [&] (int j, const Q& entree) MOTEUR_LAMBDA_EN_LIGNE
                {
                    const auto& coefficients = sectionsDuPas (j);
                    return plateauDuPas (j, entree, pas (entree, coefficients, etats, garde), coefficients);
                },
                sortir);
        };
        rangerSections (passeGardee (chargerSections<Q> (etatsReduction), reduire), etatsReduction);
    }
}

template <class V, bool mouvant>
void MoteurSifflantes::traiterMorceauBase (float* const* canaux, int debut, int n, float* reductionDb,
                                           float* puissanceAigu, double* rapportsRelatifs) noexcept
{
    traiterMorceau<V, mouvant> (canaux, debut, n, reductionDb, puissanceAigu, rapportsRelatifs);
}

#if SIBILOR_VOIES_AVX
template <class V, bool mouvant>
SIBILOR_CIBLE_AVX void MoteurSifflantes::traiterMorceauAvx (float* const* canaux, int debut, int n, float* reductionDb,
                                                            float* puissanceAigu, double* rapportsRelatifs) noexcept
{
    traiterMorceau<V, mouvant> (canaux, debut, n, reductionDb, puissanceAigu, rapportsRelatifs);
}
#endif

template <class V, bool avx>
void MoteurSifflantes::traiterMorceaux (float* const* canaux, int nombreEchantillons, float* reductionDb,
                                        float* puissanceAigu, double* rapportsRelatifs) noexcept
{
    const auto morceau = [&] (auto mouvant, int debut, int n)
    {
        constexpr bool enMouvement = decltype (mouvant)::value;
#if SIBILOR_VOIES_AVX
        if constexpr (avx)
            traiterMorceauAvx<V, enMouvement> (canaux, debut, n, reductionDb, puissanceAigu, rapportsRelatifs);
        else
#endif
            traiterMorceauBase<V, enMouvement> (canaux, debut, n, reductionDb, puissanceAigu, rapportsRelatifs);
    };

    for (int debut = 0; debut < nombreEchantillons; debut += tailleMorceau)
    {
        const auto n = std::min (tailleMorceau, nombreEchantillons - debut);
        if (lissageActif)
        {
            for (int k = 0; k < n; ++k)
            {
                if (lissageActif)
                    lisserReglages();
                instantanes[static_cast<size_t> (k)] = instantane();
                coupuresMorceau[static_cast<size_t> (k)] = coupureActuelle;
            }
            morceau (std::true_type {}, debut, n);
        }
        else
        {
            instantanes[0] = instantane();
            morceau (std::false_type {}, debut, n);
        }
    }
}

template <class Mono, class Stereo, bool avx>
void MoteurSifflantes::traiterCanaux (bool mono, float* const* canaux, int nombreEchantillons, float* reductionDb,
                                      float* puissanceAigu, double* rapportsRelatifs) noexcept
{
    if (mono)
        traiterMorceaux<Mono, avx> (canaux, nombreEchantillons, reductionDb, puissanceAigu, rapportsRelatifs);
    else
        traiterMorceaux<Stereo, avx> (canaux, nombreEchantillons, reductionDb, puissanceAigu, rapportsRelatifs);
}

bool MoteurSifflantes::disponible (JeuInstructions jeuDemande) noexcept
{
    switch (jeuDemande)
    {
        case JeuInstructions::scalaire:
            return true;
        case JeuInstructions::sse2:
            return SIBILOR_VOIES_SSE2 == 1;
        case JeuInstructions::avx:
#if SIBILOR_VOIES_AVX
            return __builtin_cpu_supports ("avx");
#else
            return false;
#endif
    }
    return false;
}

void MoteurSifflantes::utiliser (JeuInstructions jeuDemande) noexcept
{
    if (disponible (jeuDemande))
        jeu = jeuDemande;
}

void MoteurSifflantes::traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons,
                                const Reglages& reglages, float* reductionDb, float* puissanceAigu,
                                double* rapportsRelatifs) noexcept
{
    if (! pret || canaux == nullptr || nombreCanaux <= 0 || nombreEchantillons <= 0)
        return;
    const auto canauxTraites = std::min (nombreCanaux, 2);
    for (int c = 0; c < canauxTraites; ++c)
        if (canaux[c] == nullptr)
            return;

    if (! memesReglages (reglages, reglagesRecus))
    {
        reglagesRecus = reglages;
        cibleRecue = cibleDepuis (reglages);
    }
    const auto& cible = cibleRecue;
    if (alignerAuProchain)
    {
        cibles = actuels = cible;
        calculerCoefficients();
        calculerGainSortie();
        alignerAuProchain = false;
        lissageActif = false;
    }
    else if (! memesValeurs (cible, cibles))
    {
        cibles = cible;
        lissageActif = true;
    }

    // Both filter sections of every channel side by side: two lanes for mono, four for
    // stereo.
    const auto mono = canauxTraites == 1;
    switch (jeu)
    {
#if SIBILOR_VOIES_AVX
        case JeuInstructions::avx:
            traiterCanaux<voies::PaireSse2, voies::QuadrupleAvx, true> (mono, canaux, nombreEchantillons, reductionDb,
                                                                        puissanceAigu, rapportsRelatifs);
            break;
#endif
#if SIBILOR_VOIES_SSE2
        case JeuInstructions::sse2:
            traiterCanaux<voies::PaireSse2, voies::QuadrupleSse2, false> (mono, canaux, nombreEchantillons, reductionDb,
                                                                          puissanceAigu, rapportsRelatifs);
            break;
#endif
        default:
            traiterCanaux<voies::Scalaires<2>, voies::Scalaires<4>, false> (mono, canaux, nombreEchantillons, reductionDb,
                                                                            puissanceAigu, rapportsRelatifs);
            break;
    }

    reductionFinBloc = static_cast<float> (reductionLissee);
}

double MoteurSifflantes::niveauRelatifDb (double rapport) noexcept
{
    return rapport > 0.0 ? std::max (niveauPlancher, std::log (rapport) * dixSurLn10) : niveauPlancher;
}

double MoteurSifflantes::reponseReductionDb (double f, double fc, double v, double fs) noexcept
{
    if (! (v > 0.0) || ! (f > 0.0) || ! (fc > 0.0))
        return 0.0;

    const auto gain = std::exp (v * -ln10Sur20);
    double w = f / fc;
    if (fs > 0.0)
    {
        if (f >= fs / 2.0)
            return 20.0 * std::log10 (gain);
        w = std::tan (pi * f / fs) / std::tan (pi * std::min (0.45 * fs, fc) / fs);
    }
    const auto e = std::pow (w, 8.0);
    // Far enough above the corner for w^8 to overflow, the cut is whole (not inf / inf).
    if (std::isinf (e))
        return 20.0 * std::log10 (gain);
    return 10.0 * std::log10 ((gain * gain * e + 1.0) / (e + 1.0));
}
