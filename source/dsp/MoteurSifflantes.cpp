/*
 * Turns the settings of each block into clamped targets, glides the current values towards them,
 * and hands the audio chunk by chunk to a processing routine along with snapshots of those values.
 * preparer has to run first, because traiter returns at once until it has. The first block after
 * it snaps to its settings and later changes glide. The delay lines and detector state in chaine
 * carry over from chunk to chunk, while lissageActif decides between one snapshot per chunk and
 * one per sample.
 */
#include "MoteurSifflantes.h"

#include "Decibels.h"
#include "FrequencesEchantillonnage.h"

#include <algorithm>
#include <cmath>

namespace
{
// The settings glide to their targets with this time constant (s).
constexpr double tempsLissage = 0.005;

// Infinities pass through and the clamp in cibleDepuis brings them to an end of the range; a NaN
// has to be replaced here because std::clamp would return it unchanged.
double ouDefaut (float valeur, double defaut)
{
    return std::isnan (valeur) ? defaut : static_cast<double> (valeur);
}
} // namespace

void MoteurSifflantes::preparer (double frequence)
{
    const auto fs = frequencesEchantillonnage::utilisable (frequence);
    chaine.frequenceEchantillonnage = fs;
    chaine.detecteur = sifflantes::Detecteur::auRepos (fs);
    coefLissage = sifflantes::coefficientLissage (tempsLissage, fs);

    // Look-ahead of 1.5 ms in whole samples: 72 at 48000 Hz, and 66.15 rounds to 66 at 44100 Hz.
    chaine.latence = std::max<int32_t> (1, static_cast<int32_t> (std::lround (0.0015 * fs)));
    for (auto* ligne : { &chaine.retardEntree, &chaine.retardAigu })
        ligne->assign (static_cast<size_t> (chaine.latence) * sifflantes::canauxParRetard, 0.0f);
    // After a change to a lower rate, an old position could lie past the end of the shorter delay
    // lines.
    chaine.positionRetard = 0;
    chaine.etatsDetection = {};
    chaine.etatsReduction = {};

    pret = true;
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
    // On a log2 scale the corner glides evenly in octaves: 2000 Hz gives 1 and 6000 Hz about
    // 2.585.
    p.octaves = std::log2 (borne (r.frequence, plages::frequence) / 1000.0);
    p.plage = borne (r.plage, plages::plage);
    p.sortie = borne (r.sortie, plages::sortie);
    p.mix = borne (r.mix, plages::mix) / 100.0;
    // Mode and Listen become 0 or 1 so that they glide like the other values; any mode but 1
    // counts as Split.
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

// A NaN setting rebuilds the target on each block, but it maps to the default, so memesValeurs
// still sees no change and no glide starts.
bool MoteurSifflantes::memesReglages (const Reglages& a, const Reglages& b) noexcept
{
    // Written with == so that a NaN compares as different.
    return a.seuil == b.seuil && a.frequence == b.frequence && a.plage == b.plage && a.mode == b.mode
        && a.ecoute == b.ecoute && a.sortie == b.sortie && a.mix == b.mix;
}

void MoteurSifflantes::calculerCoefficients() noexcept
{
    coupureActuelle = sifflantes::coupure (actuels.octaves, chaine.frequenceEchantillonnage);
    sections = sifflantes::sectionsPour (coupureActuelle, chaine.frequenceEchantillonnage);
}

void MoteurSifflantes::calculerGainSortie() noexcept
{
    gainSortie = std::exp (actuels.sortie * sifflantes::ln10Sur20);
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
        // Closes a fixed fraction of the gap: with a coefficient of 0.25, a gap of 8 becomes 6,
        // then 4.5. The tolerance then lands exactly on the target, which the equality test above
        // relies on.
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
    // The sections follow, for a whole chunk at once (in the chunk's own instruction set).
    if (actuels.octaves != octavesAvant)
        coupureActuelle = sifflantes::coupure (actuels.octaves, chaine.frequenceEchantillonnage);
    if (actuels.sortie != sortieAvant)
        calculerGainSortie();
}

// During a glide the copied sections date from before the chunk; the moving routine replaces them
// using the matching entry of coupures.
sifflantes::Instantane MoteurSifflantes::instantane() const noexcept
{
    return { sections, actuels.seuil, actuels.plage, gainSortie, actuels.mix, actuels.large, actuels.ecoute };
}

void MoteurSifflantes::utiliser (JeuInstructions jeuDemande) noexcept
{
    if (disponible (jeuDemande))
        jeu = jeuDemande;
}

// The settings of a chunk are smoothed ahead of it, sample by sample while they move.
void MoteurSifflantes::traiterMorceaux (const sifflantes::Bloc& bloc, int nombreEchantillons,
                                        sifflantes::TraitementsMorceau traitements) noexcept
{
    for (int debut = 0; debut < nombreEchantillons; debut += sifflantes::tailleMorceau)
    {
        const auto n = std::min (sifflantes::tailleMorceau, nombreEchantillons - debut);
        if (lissageActif)
        {
            for (int k = 0; k < n; ++k)
            {
                // The glide can end mid-chunk; the remaining samples still need their snapshots,
                // which then repeat the settled values.
                if (lissageActif)
                    lisserReglages();
                chaine.instantanes[static_cast<size_t> (k)] = instantane();
                chaine.coupures[static_cast<size_t> (k)] = coupureActuelle;
            }
            traitements.mouvant (chaine, bloc, debut, n);
            // The chunk computed the sections of each of its samples.
            sections = chaine.instantanes[static_cast<size_t> (n - 1)].sections;
        }
        else
        {
            // Here sections already match coupureActuelle, either from the snap or from the last
            // sample of the last moving chunk.
            chaine.instantanes[0] = instantane();
            traitements.fixe (chaine, bloc, debut, n);
        }
    }
}

void MoteurSifflantes::traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons,
                                const Reglages& reglages, float* reductionDb, float* puissanceAigu,
                                double* rapportsRelatifs) noexcept
{
    if (! pret || canaux == nullptr || nombreCanaux <= 0 || nombreEchantillons <= 0)
        return;
    const auto canauxTraites = std::min (nombreCanaux, 2);
    // Checked before any state changes, so a null channel leaves the whole block untouched.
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
        // Only the target moves, so a change in mid-glide continues from the current values
        // without a jump.
        cibles = cible;
        lissageActif = true;
    }

    traiterMorceaux ({ canaux, reductionDb, puissanceAigu, rapportsRelatifs }, nombreEchantillons,
                     sifflantes::traitementsMorceau (jeu, canauxTraites == 1));
    reductionFinBloc = static_cast<float> (chaine.detecteur.reductionLissee);
}
