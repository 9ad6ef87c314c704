#pragma once

#include "Approximations.h"
#include "Decibels.h"
#include "Voies.h"

#include <algorithm>
#include <cmath>

// The sibilance detector and gain computer: the high band's power against the voice's,
// and the reduction in dB that the knee and Range make of it, smoothed.
namespace sifflantes
{
inline constexpr double puissanceReference = 1e-8; // -80 dB: absolute level of the high band
inline constexpr double porteDetection = 0.25 * puissanceReference;
// An instantaneous power this large (or not a number) counts as none.
inline constexpr double gardePuissance = 1e12;
inline constexpr double plancherEnveloppe = 1e-30;
inline constexpr double toleranceRelachement = 1e-4;
inline constexpr double niveauPlancher = -100.0;

// Per-sample coefficient of a one-pole smoothing with that time constant (s) at fs.
inline double coefficientLissage (double constanteDeTemps, double fs)
{
    return 1.0 - std::exp (-1.0 / (constanteDeTemps * fs));
}

// The relative level in dB of a power ratio, floored at -100 dB (also for 0).
inline double niveauRelatifDb (double rapport) noexcept
{
    return rapport > 0.0 ? std::max (niveauPlancher, std::log (rapport) * dixSurLn10) : niveauPlancher;
}

inline double plancher (double valeur)
{
    return valeur < plancherEnveloppe ? 0.0 : valeur;
}

// The value as it is, but the compiler may no longer turn the branch that assigns it into
// a select.
SIBILOR_EN_LIGNE double horsSelection (double valeur)
{
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
    asm ("" : "+x"(valeur));
#endif
    return valeur;
}

// The detector's constants and state. A chunk works on a copy in locals: kept in the
// engine's members, every update would go through memory on the sample chain.
struct Detecteur
{
    double coefPuissance, decroissanceTenue, coefAttaque, coefRelachement;
    double puissanceAiguLissee, puissanceVoixLissee, puissanceVoixTenue, reductionLissee;
    double rapportRelatif; // of the last sample: high band over voice power, 0 for none

    // At rest, for the sample rate fs: power envelopes of 2.5 ms, attack 0.5 ms, release
    // 20 ms, and a held voice power that decays by 20 dB a second.
    static Detecteur auRepos (double fs) noexcept
    {
        return { coefficientLissage (0.0025, fs), std::pow (10.0, -2.0 / fs), coefficientLissage (0.0005, fs),
                 coefficientLissage (0.02, fs), 0.0, 0.0, 0.0, 0.0, 0.0 };
    }

    // The reduction asked for by the relative and absolute levels (power ratios; the
    // absolute one's bounds in dB), with the logarithms they need.
    static double cibleExacte (double rapportRelatif, double rapportAbsolu, Encadrement absolu, double seuil,
                               double plage) noexcept
    {
        // When the relative term alone is at or under the knee, the overshoot (the lower of
        // the two terms) is too, and the absolute level need not be computed; nor when it is
        // surely above the relative term, which is then the lower.
        const auto depassementRelatif = niveauRelatifDb (rapportRelatif) - seuil;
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
    SIBILOR_EN_LIGNE double detecter (double aigu, double voix, double seuil, double plage) noexcept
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
} // namespace sifflantes
