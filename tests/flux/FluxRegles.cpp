// The feed's own rules, where the audio callback cannot reach them: counter
// arithmetic, a block whose totals are not finite, and the exchange of the link totals
// by a reader while the writer runs.
#include "processor/FluxMesures.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// One host block as the processor writes it: chunks of at most 1024, then the block update.
void ecrireBloc (FluxMesures& flux, int taille, float reduction, float aigu)
{
    static std::array<float, 1024> mono {}, red {}, haut {};
    static std::array<double, 1024> rel {};
    red.fill (reduction);
    haut.fill (aigu);
    rel.fill (0.01); // -20 dB
    auto bloc = flux.commencerBloc();
    for (int i = 0; i < taille; i += 1024)
        flux.ajouterMorceau (bloc, mono.data(), red.data(), haut.data(), rel.data(), std::min (1024, taille - i));
    flux.publierBloc (bloc, taille);
}
} // namespace

TEST (FluxRegles, CountersWrapWithoutBreakingTheIndices)
{
    constexpr auto grand = std::numeric_limits<int32_t>::max();
    struct Cas
    {
        int32_t avant, apres;
    };
    for (const auto& c : { Cas { 0, 1 }, Cas { 8191, 8192 }, Cas { FluxMesures::moduloAnneau - 1, 0 } })
    {
        EXPECT_EQ (FluxMesures::avancerAnneau (c.avant), c.apres) << c.avant;
        EXPECT_EQ (FluxMesures::indiceAnneau (FluxMesures::avancerAnneau (c.avant)),
                   (FluxMesures::indiceAnneau (c.avant) + 1) % FluxMesures::tailleAnneau)
            << c.avant;
    }
    for (const auto& c : { Cas { 0, 1 }, Cas { 1023, 1024 }, Cas { grand - 1, grand }, Cas { grand, 1024 } })
    {
        EXPECT_EQ (FluxMesures::avancerHistorique (c.avant), c.apres) << c.avant;
        EXPECT_EQ (FluxMesures::indiceCase (FluxMesures::avancerHistorique (c.avant)),
                   (FluxMesures::indiceCase (c.avant) + 1) % FluxMesures::nombreCases)
            << c.avant;
    }
    // Numbers before the start read from the ring's end (zeros on a fresh feed).
    EXPECT_EQ (FluxMesures::indiceAnneau (-1), 8191);
    EXPECT_EQ (FluxMesures::indiceAnneau (-4096), 4096);
}

// A block whose reduction or high-band total is not finite adds nothing to any of the
// four block totals; the ring and the slots still move.
TEST (FluxRegles, BlockWithNonFiniteTotalsLeavesTheLinkTotalsAlone)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Cas
    {
        const char* nom;
        float reduction, aigu;
        bool compte;
    };
    const Cas cas[] = {
        { "finite", 2.0f, 0.25f, true },
        { "NaN reduction", nan, 0.25f, false },
        { "infinite reduction", inf, 0.25f, false },
        { "NaN high band", 2.0f, nan, false },
        { "infinite high band", 2.0f, inf, false },
    };
    for (const auto& c : cas)
    {
        FluxMesures flux;
        flux.preparer (48000.0, 72);
        ecrireBloc (flux, 1000, c.reduction, c.aigu);
        const auto t = flux.vider();
        EXPECT_EQ (t.nombreEchantillons, c.compte ? 1000 : 0) << c.nom;
        EXPECT_EQ (t.sommeReduction, c.compte ? 2000.0 : 0.0) << c.nom;
        EXPECT_EQ (t.sommeSifflantes, c.compte ? 250.0 : 0.0) << c.nom;
        EXPECT_EQ (t.reductionCrete, c.compte ? 2.0f : 0.0f) << c.nom;
        EXPECT_EQ (flux.positionAnneau(), 1000) << c.nom;
        EXPECT_EQ (flux.positionHistorique(), 2) << c.nom;
        EXPECT_FALSE (std::isnan (flux.lireCase (0).reduction)) << c.nom << ": a NaN never enters a maximum";
    }

    // Two drains with nothing written in between read zero counts.
    FluxMesures flux;
    flux.vider();
    EXPECT_EQ (flux.vider().nombreEchantillons, 0);
}

// The writer adds whole blocks while a reader exchanges the totals with 0 as fast as it
// can: every sample is counted exactly once, and the sums (whole numbers, so exact in
// double) agree with the counts. Bounded to half a second.
TEST (FluxRegles, TotalsExchangedDuringWritingLoseAndRepeatNothing)
{
    FluxMesures flux;
    flux.preparer (48000.0, 72);
    std::atomic<bool> fini { false };
    int64_t ecrits = 0;

    std::thread ecrivain ([&]
    {
        // Mostly small blocks, so block updates and exchanges meet often.
        constexpr int tailles[] = { 1, 2, 3, 17, 1, 64, 1, 1025, 2, 3001 };
        const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds (500);
        for (size_t i = 0; std::chrono::steady_clock::now() < fin; ++i)
        {
            const auto taille = tailles[i % std::size (tailles)];
            ecrireBloc (flux, taille, 1.0f, 2.0f);
            flux.noterCreteEntree (static_cast<float> (i % 7) * 0.1f, 1.0);
            ecrits += taille;
        }
        fini = true;
    });

    int64_t nombre = 0;
    double reduction = 0.0, aigu = 0.0;
    float crete = 0.0f, creteEntree = 0.0f;
    int lectures = 0;
    const auto cumuler = [&] (const FluxMesures::Totaux& t)
    {
        nombre += t.nombreEchantillons;
        reduction += t.sommeReduction;
        aigu += t.sommeSifflantes;
        crete = std::max (crete, t.reductionCrete);
        creteEntree = std::max (creteEntree, t.creteEntree);
    };
    while (! fini.load())
    {
        cumuler (flux.vider());
        ++lectures;
    }
    ecrivain.join();
    cumuler (flux.vider());

    EXPECT_GT (lectures, 100) << "the reader should have run alongside the writer";
    EXPECT_EQ (nombre, ecrits);
    EXPECT_EQ (reduction, static_cast<double> (ecrits));
    EXPECT_EQ (aigu, 2.0 * static_cast<double> (ecrits));
    EXPECT_EQ (crete, 1.0f);
    EXPECT_FLOAT_EQ (creteEntree, 0.6f);
}
