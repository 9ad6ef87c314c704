#pragma once

#include "Chaine.h"
#include "Decibels.h"
#include "Detecteur.h"
#include "Filtre.h"
#include "Voies.h"

#include <algorithm>
#include <limits>
#include <type_traits>

// One chunk in three passes over its samples: the detection band split of every channel
// and the look-ahead lines; the detector shared by the channels; then the reduction
// (Split shelves or Wide gain), Mix, Output and Listen on the delayed signal. Each pass
// keeps its state in locals and carries only short chains from sample to sample, so the
// processor overlaps many samples of a pass; in one loop the chain of a sample, from its
// input through the detector's logarithms to its output, was too long for that.
//
// Everything here is forced inline into the one function per instruction set that runs
// a chunk (Aiguillage.cpp): values of the AVX lane type may cross no call.
namespace sifflantes
{
// The high band enters the look-ahead line only when it is a sane number, the others as 0.
template <class V>
SIBILOR_EN_LIGNE V aiguPourRetard (const V& h)
{
    const auto magnitude = V::absolue (h);
    return V::garder (h, V::et (V::pasInferieur (magnitude, V::diffuser (1e-30)),
                                V::inferieur (magnitude, V::diffuser (1e15))));
}

// A non-finite input sample is delayed as silence, so it never reaches the output.
template <class V>
SIBILOR_EN_LIGNE V entreePourRetard (const V& x)
{
    return V::garder (x, V::inferieur (V::absolue (x), V::diffuser (std::numeric_limits<double>::infinity())));
}

// The output is computed in double, where a finite input near the float maximum times
// the Output gain (or the shelf's overshoot) still fits but would round to infinity as
// a float: it is held at the largest float instead. Nothing below that limit changes.
inline constexpr double sortieMaximale = static_cast<double> (std::numeric_limits<float>::max());

template <class V>
SIBILOR_EN_LIGNE V sortieFinie (const V& sortie)
{
    return V::borner (sortie, -sortieMaximale, sortieMaximale);
}

// A section's shelf on a delayed signal: lowers the part above the corner by the factor
// w^2 (w on the band); each lane has its own w and its section's k.
template <class V>
SIBILOR_EN_LIGNE V plateau (const V& x, const SortiesVoies<V>& f, const V& w, const V& k) noexcept
{
    const auto un = V::diffuser (1.0);
    return x + (w * w - un) * f.haut + ((w - un) * k) * f.bande;
}

// The settings of chunk sample k: each its own while they move, else the first for all.
template <bool mouvant>
SIBILOR_EN_LIGNE const Instantane& reglagesDe (const std::array<Instantane, tailleMorceau>& instantanes,
                                               int k) noexcept
{
    return instantanes[mouvant ? static_cast<size_t> (k) : 0];
}

// The sections of each sample of a moving chunk, from its corner frequency, lanes at a
// time: out of the smoothing's loop, the divisions and tangents of several samples
// overlap. (The table has room for a last incomplete group.)
template <class V>
SIBILOR_EN_LIGNE void coefficientsDuMorceau (Chaine& chaine, int n) noexcept
{
    for (int j = 0; j < n; j += V::nombre)
    {
        const auto c = coefficientsSections (V::charger (chaine.coupures.data() + j), chaine.frequenceEchantillonnage);
        double valeurs[2][3][V::nombre];
        for (size_t s = 0; s < amortissements.size(); ++s)
        {
            c[s].a1.ranger (valeurs[s][0]);
            c[s].a2.ranger (valeurs[s][1]);
            c[s].a3.ranger (valeurs[s][2]);
        }
        for (int l = 0; l < V::nombre && j + l < n; ++l)
            for (size_t s = 0; s < amortissements.size(); ++s)
                chaine.instantanes[static_cast<size_t> (j + l)].sections[s] = { amortissements[s], valeurs[s][0][l],
                                                                                valeurs[s][1][l], valeurs[s][2][l] };
    }
}

// The two filter sections of a channel run side by side in one lane type Q twice as
// wide as the channels: at step j its lower half is section 0 on sample j, its upper
// half section 1 on section 0's output of sample j - 1, from the step before. A chunk of
// n samples takes n + 1 steps; the first leaves section 1's state as it was (it has no
// input yet) and the last leaves section 0's.
template <class Q, bool mouvant>
struct Etapes
{
    using V = typename Q::Moitie;

    const std::array<Instantane, tailleMorceau>& instantanes;
    int n;
    SectionVoies<Q> sectionsFixes;
    // The masks of the halves: 0 in the lower lanes and 1 in the upper, compared with 1/2.
    typename Q::Masque moitieBasse, moitieHaute;

    SIBILOR_EN_LIGNE Etapes (const std::array<Instantane, tailleMorceau>& instantanesDuMorceau, int nombre) noexcept
        : instantanes (instantanesDuMorceau),
          n (nombre),
          sectionsFixes (SectionVoies<Q>::joindre (instantanes[0].sections[0], instantanes[0].sections[1])),
          moitieBasse (Q::inferieur (Q::joindre (V::diffuser (0.0), V::diffuser (1.0)), Q::diffuser (0.5))),
          moitieHaute (Q::pasInferieur (Q::joindre (V::diffuser (0.0), V::diffuser (1.0)), Q::diffuser (0.5)))
    {
    }

    // The sections of step j (the fixed ones by reference: a copy of them on every step
    // went through memory).
    SIBILOR_EN_LIGNE decltype (auto) sections (int j) const noexcept
    {
        if constexpr (mouvant)
            return SectionVoies<Q>::joindre (instantanes[static_cast<size_t> (std::min (j, n - 1))].sections[0],
                                             instantanes[static_cast<size_t> (std::max (j - 1, 0))].sections[1]);
        else
            return (sectionsFixes);
    }

    // A step where only one half of the lanes has input keeps the other half's state.
    SIBILOR_EN_LIGNE void garderMoitie (EtatVoies<Q>& etat, const EtatVoies<Q>& avant, bool basseActive) const noexcept
    {
        const auto& nouveaux = basseActive ? moitieBasse : moitieHaute;
        etat.ic1 = Q::choisir (nouveaux, etat.ic1, avant.ic1);
        etat.ic2 = Q::choisir (nouveaux, etat.ic2, avant.ic2);
    }

    // One step: the lower half takes entreeDe (j) when it has input, the upper half
    // `retenue`, the lower half's output of the step before, which this step's replaces;
    // rendre (j - 1, sortie) receives the upper half's output, that of sample j - 1.
    template <bool avecBasse, bool avecHaute, class Entree, class Calcul, class Rendre>
    SIBILOR_EN_LIGNE void etape (int j, EtatVoies<Q>& etats, V& retenue, Entree& entreeDe, Calcul& calcul,
                                 Rendre& rendre) const noexcept
    {
        const auto avant = etats;
        const auto entree = Q::joindre (avecBasse ? entreeDe (j) : V::diffuser (0.0), retenue);
        const auto sortie = calcul (j, entree);
        if constexpr (avecHaute)
            rendre (j - 1, sortie.haute());
        if constexpr (! (avecBasse && avecHaute))
            garderMoitie (etats, avant, avecBasse);
        retenue = sortie.basse();
    }

    // The n + 1 steps of a chunk over the sections' states; calcul (j, entree) gives a
    // step's output.
    template <class Entree, class Calcul, class Rendre>
    SIBILOR_EN_LIGNE void parcourir (EtatVoies<Q>& etats, Entree&& entreeDe, Calcul&& calcul,
                                     Rendre&& rendre) const noexcept
    {
        auto retenue = V::diffuser (0.0);
        etape<true, false> (0, etats, retenue, entreeDe, calcul, rendre);
        for (int j = 1; j < n; ++j)
            etape<true, true> (j, etats, retenue, entreeDe, calcul, rendre);
        etape<false, true> (n, etats, retenue, entreeDe, calcul, rendre);
    }
};

// First pass: the detection band split, the instantaneous powers of each sample, and the
// look-ahead lines (what they held goes to the chunk's buffer, what comes in replaces it).
template <class Q, bool mouvant>
SIBILOR_EN_LIGNE void separerBandes (Chaine& chaine, const Bloc& bloc, int debut,
                                     const Etapes<Q, mouvant>& etapes) noexcept
{
    using V = typename Q::Moitie;
    constexpr auto nombre = V::nombre;
    constexpr double echelleMoyenne = 1.0 / nombre;
    auto& t = chaine.tampon;
    // The look-ahead lines' addresses and length in locals: the stores into the lines
    // could otherwise be taken for writes to the chain's members.
    auto* const ligneEntree = chaine.retardEntree.data();
    auto* const ligneAigu = chaine.retardAigu.data();
    const auto longueurLignes = chaine.latence;
    const auto canaux = bloc.canaux;
    const auto entreeDe = [&] (int k) SIBILOR_LAMBDA_EN_LIGNE
    {
        double entree[nombre];
        for (int c = 0; c < nombre; ++c)
            entree[c] = static_cast<double> (canaux[c][debut + k]);
        return V::charger (entree);
    };
    auto position = chaine.positionRetard;
    // A second run (reprise) redoes what depends on the high band: the powers, and the
    // high band's line, whose samples written within the chunk it reads again. The
    // input's line holds the right samples already.
    const auto separer = [&] (EtatVoies<Q>& etats, auto& garde, auto reprise) SIBILOR_LAMBDA_EN_LIGNE
    {
        constexpr bool seconde = decltype (reprise)::value;
        position = chaine.positionRetard;
        // Sample k's high band h (section 1's output).
        const auto rendre = [&] (int k, const V& h) SIBILOR_LAMBDA_EN_LIGNE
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
        etapes.parcourir (
            etats, entreeDe,
            [&] (int j, const Q& entree) SIBILOR_LAMBDA_EN_LIGNE
            { return pas (entree, etapes.sections (j), etats, garde).haut; },
            rendre);
    };

    rangerSections (passeGardee (chargerSections<Q> (chaine.etatsDetection), separer), chaine.etatsDetection);
    chaine.positionRetard = position;
}

// Second pass: the detector on every sample, then the shelf factor W = 10^(-V / 80) of
// each reduction V (dB).
template <class Q, bool mouvant>
SIBILOR_EN_LIGNE void detecterMorceau (Chaine& chaine, const Bloc& bloc, int debut, int n) noexcept
{
    auto& t = chaine.tampon;
    auto d = chaine.detecteur;
    // The arrays' addresses in locals: the stores into them could otherwise be taken for
    // writes to the block's description, read again on every sample.
    auto* const reductionDb = bloc.reductionDb;
    auto* const puissanceAigu = bloc.puissanceAigu;
    auto* const rapportsRelatifs = bloc.rapportsRelatifs;
    for (int k = 0; k < n; ++k)
    {
        const auto& r = reglagesDe<mouvant> (chaine.instantanes, k);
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
    chaine.detecteur = d;
}

// Third pass: the reduction, Mix, Output and Listen on the delayed signal.
template <class Q, bool mouvant>
SIBILOR_EN_LIGNE void reduireMorceau (Chaine& chaine, const Bloc& bloc, int debut,
                                      const Etapes<Q, mouvant>& etapes) noexcept
{
    using V = typename Q::Moitie;
    constexpr auto nombre = V::nombre;
    const auto n = etapes.n;
    auto& t = chaine.tampon;
    const auto canaux = bloc.canaux;

    // Each half's shelf: section 0 with sample j's factor, section 1 with sample j - 1's.
    const auto plateauDuPas = [&] (int j, const Q& entree, const SortiesVoies<Q>& f,
                                   const SectionVoies<Q>& s) SIBILOR_LAMBDA_EN_LIGNE
    {
        const auto w = Q::joindre (V::diffuser (t.facteurW[static_cast<size_t> (std::min (j, n - 1))]),
                                   V::diffuser (t.facteurW[static_cast<size_t> (std::max (j - 1, 0))]));
        return plateau (entree, f, w, s.k);
    };
    // Sample k's output from its Split result y1 (both sections' shelves).
    const auto sortir = [&] (int k, const V& y1) SIBILOR_LAMBDA_EN_LIGNE
    {
        const auto& r = reglagesDe<mouvant> (chaine.instantanes, k);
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
    const auto reduire = [&] (EtatVoies<Q>& etats, auto& garde, auto) SIBILOR_LAMBDA_EN_LIGNE
    {
        etapes.parcourir (
            etats,
            [&] (int j) SIBILOR_LAMBDA_EN_LIGNE { return V::charger (t.entreeRetardee[static_cast<size_t> (j)].data()); },
            [&] (int j, const Q& entree) SIBILOR_LAMBDA_EN_LIGNE
            {
                const auto& coefficients = etapes.sections (j);
                return plateauDuPas (j, entree, pas (entree, coefficients, etats, garde), coefficients);
            },
            sortir);
    };
    rangerSections (passeGardee (chargerSections<Q> (chaine.etatsReduction), reduire), chaine.etatsReduction);
}

// One chunk of n samples from `debut` of the block, on the lane type Q that holds both
// sections of every channel; `mouvant`: the settings differ from sample to sample.
template <class Q, bool mouvant>
SIBILOR_EN_LIGNE void traiterMorceau (Chaine& chaine, const Bloc& bloc, int debut, int n) noexcept
{
    if constexpr (mouvant)
        coefficientsDuMorceau<Q> (chaine, n);
    const Etapes<Q, mouvant> etapes (chaine.instantanes, n);
    separerBandes (chaine, bloc, debut, etapes);
    detecterMorceau<Q, mouvant> (chaine, bloc, debut, n);
    reduireMorceau (chaine, bloc, debut, etapes);
}
} // namespace sifflantes
