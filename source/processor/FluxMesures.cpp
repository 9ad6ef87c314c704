#include "FluxMesures.h"

#include "dsp/MoteurSifflantes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

void FluxMesures::elever (std::atomic<float>& cible, float valeur) noexcept
{
    auto actuelle = cible.load (std::memory_order_relaxed);
    while (valeur > actuelle && ! cible.compare_exchange_weak (actuelle, valeur))
    {
    }
}

void FluxMesures::ajouter (std::atomic<double>& cible, double valeur) noexcept
{
    auto actuelle = cible.load (std::memory_order_relaxed);
    while (! cible.compare_exchange_weak (actuelle, actuelle + valeur))
    {
    }
}

namespace
{
float finiOuZero (float v)
{
    return std::isfinite (v) ? v : 0.0f;
}

// Running maxima take a new value only when it is greater, so NaN never enters.
void maximum (float& courant, float valeur)
{
    if (valeur > courant)
        courant = valeur;
}
} // namespace

FluxMesures::FluxMesures()
{
    for (auto& v : anneau)
        v.store (0.0f);
    for (int i = 0; i < nombreCases; ++i)
    {
        histoNiveau[static_cast<size_t> (i)].store (niveauVide);
        histoReduction[static_cast<size_t> (i)].store (0.0f);
        histoCrete[static_cast<size_t> (i)].store (0.0f);
    }
}

int32_t FluxMesures::avancerHistorique (int32_t numero) noexcept
{
    // 1024 is 0 modulo 1024: past the largest int the indices continue seamlessly.
    return numero == std::numeric_limits<int32_t>::max() ? nombreCases : numero + 1;
}

void FluxMesures::preparer (double fs, int32_t latence)
{
    // A rate the host should never send (NaN, zero, absurdly high) still gives a
    // usable slot length.
    const auto parCase = std::round (fs * 0.01);
    echantillonsParCase = parCase >= 1.0 ? static_cast<int32_t> (std::min (parCase, 1.0e9)) : 1;
    compteCase = 0;
    rapportCase = 0.0;
    reductionCase = 0.0f;
    creteCase = 0.0f;
    retardMono.assign (static_cast<size_t> (std::max (0, latence)), 0.0f);
    positionRetardMono = 0;
}

void FluxMesures::noterCreteEntree (float crete, double maintenantMs) noexcept
{
    if (crete > 0.001f)
        derniereActivite.store (maintenantMs, std::memory_order_relaxed);
    elever (creteEntree, crete);
}

FluxMesures::Bloc FluxMesures::commencerBloc() const noexcept
{
    Bloc bloc;
    bloc.ecritureAnneau = ecritureAnneau.load (std::memory_order_relaxed);
    return bloc;
}

void FluxMesures::ajouterMorceau (Bloc& bloc, const float* mono, const float* red,
                                  const float* aigu, const double* rapports, int n) noexcept
{
    // Accumulated in locals, in the same order as sample by sample into the members: the
    // stores into the ring and the delay line could otherwise be taken for writes to
    // them, and every running value would go through memory on each sample. The block's
    // sums share the loop of the ring and the slots: alone, their chains of additions set
    // its pace.
    auto reductionTotale = bloc.sommeReduction;
    auto aiguTotal = bloc.sommeAigu;
    auto plusGrandeReduction = bloc.reductionCrete;

    // The ring and the slots, one slot's stretch at a time.
    const auto longueurRetard = static_cast<int32_t> (retardMono.size());
    auto* retard = retardMono.data();
    auto ecriture = bloc.ecritureAnneau;
    auto position = positionRetardMono;
    for (int k = 0; k < n;)
    {
        const auto debut = k;
        const auto fin = k + std::min (n - k, std::max (1, echantillonsParCase - compteCase));
        auto rapport = rapportCase;
        auto reduction = reductionCase;
        auto crete = creteCase;
        for (; k < fin; ++k)
        {
            reductionTotale += static_cast<double> (red[k]);
            aiguTotal += static_cast<double> (aigu[k]);
            maximum (plusGrandeReduction, red[k]);

            // The mono input aligned with the processed output.
            auto x = mono[k];
            if (longueurRetard > 0)
            {
                x = std::exchange (retard[position], mono[k]);
                if (++position >= longueurRetard)
                    position = 0;
            }
            anneau[static_cast<size_t> (indiceAnneau (ecriture))].store (finiOuZero (x), std::memory_order_relaxed);
            ecriture = avancerAnneau (ecriture);

            if (rapports[k] > rapport)
                rapport = rapports[k];
            maximum (reduction, red[k]);
            maximum (crete, std::abs (x));
        }
        rapportCase = rapport;
        reductionCase = reduction;
        creteCase = crete;
        compteCase += fin - debut;
        if (compteCase >= echantillonsParCase)
            fermerCase();
    }
    bloc.sommeReduction = reductionTotale;
    bloc.sommeAigu = aiguTotal;
    bloc.reductionCrete = plusGrandeReduction;
    bloc.ecritureAnneau = ecriture;
    positionRetardMono = position;
}

void FluxMesures::fermerCase() noexcept
{
    const auto numero = ecritureHisto.load (std::memory_order_relaxed);
    const auto i = static_cast<size_t> (indiceCase (numero));
    // The level is monotonic in the ratio: the slot's largest level is that of its
    // largest ratio.
    const auto niveau = static_cast<float> (MoteurSifflantes::niveauRelatifDb (rapportCase));
    histoNiveau[i].store (niveau, std::memory_order_relaxed);
    histoReduction[i].store (reductionCase, std::memory_order_relaxed);
    histoCrete[i].store (finiOuZero (creteCase), std::memory_order_relaxed);
    ecritureHisto.store (avancerHistorique (numero), std::memory_order_release);

    compteCase = 0;
    rapportCase = 0.0;
    reductionCase = 0.0f;
    creteCase = 0.0f;
}

void FluxMesures::publierBloc (const Bloc& bloc, int nombreEchantillonsHote) noexcept
{
    ecritureAnneau.store (bloc.ecritureAnneau, std::memory_order_release);

    if (! std::isfinite (bloc.sommeReduction) || ! std::isfinite (bloc.sommeAigu))
        return;
    ajouter (sommeReduction, bloc.sommeReduction);
    ajouter (sommeSifflantes, bloc.sommeAigu);
    elever (reductionCrete, bloc.reductionCrete);
    nombreEchantillons.fetch_add (nombreEchantillonsHote);
}

FluxMesures::Totaux FluxMesures::vider() noexcept
{
    Totaux t;
    t.creteEntree = creteEntree.exchange (0.0f);
    t.reductionCrete = reductionCrete.exchange (0.0f);
    t.sommeReduction = sommeReduction.exchange (0.0);
    t.sommeSifflantes = sommeSifflantes.exchange (0.0);
    t.nombreEchantillons = nombreEchantillons.exchange (0);
    return t;
}

int32_t FluxMesures::lireFenetre (float* destination, int taille) const noexcept
{
    taille = std::clamp (taille, 0, tailleAnneau);
    const auto p = positionAnneau();
    for (int j = 0; j < taille; ++j)
    {
        const auto numero = static_cast<int64_t> (p) - taille + j;
        destination[j] = anneau[static_cast<size_t> (indiceAnneau (numero))].load (std::memory_order_relaxed);
    }
    return p;
}

FluxMesures::Case FluxMesures::lireCase (int64_t numero) const noexcept
{
    if (numero < 0)
        return {};
    const auto i = static_cast<size_t> (indiceCase (numero));
    return { histoNiveau[i].load (std::memory_order_relaxed),
             histoReduction[i].load (std::memory_order_relaxed),
             histoCrete[i].load (std::memory_order_relaxed) };
}

void FluxMesures::lireCases (int32_t fin, Case* destination, int nombre) const noexcept
{
    for (int j = 0; j < nombre; ++j)
        destination[j] = lireCase (static_cast<int64_t> (fin) - nombre + j);
}

float FluxMesures::reductionRecente() const noexcept
{
    const auto q = static_cast<int64_t> (positionHistorique());
    float plus = 0.0f;
    for (int64_t n = q - 3; n < q; ++n)
        plus = std::max (plus, lireCase (n).reduction);
    return plus;
}
