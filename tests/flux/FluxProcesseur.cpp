// The metering feed as the audio callback writes it: slots of 10 ms across host blocks,
// the ring of the delayed mono signal, counters, bypass, prepare, bad samples.
#include "BancProcesseur.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float pointe = 0.9f;

int parCase (double fs) { return static_cast<int> (std::lround (fs * 0.01)); }

std::vector<float> fenetre (const FluxMesures& flux, int taille = 4096)
{
    std::vector<float> v (static_cast<size_t> (taille));
    flux.lireFenetre (v.data(), taille);
    return v;
}

std::string texteTailles (std::initializer_list<int> tailles)
{
    std::string s;
    for (auto t : tailles)
        s += std::to_string (t) + " ";
    return s;
}
} // namespace

TEST (FluxProcesseur, FreshProcessorReadsEmptyHistoryAndRing)
{
    SibilorProcessor processeur;
    const auto& flux = processeur.flux();
    EXPECT_EQ (flux.positionHistorique(), 0);
    EXPECT_EQ (flux.positionAnneau(), 0);

    // Every physical slot, read by number 0 … 1023 and by the reader's window.
    std::vector<FluxMesures::Case> cases (FluxMesures::nombreCases);
    flux.lireCases (0, cases.data(), FluxMesures::nombreCases);
    for (int n = 0; n < FluxMesures::nombreCases; ++n)
    {
        for (const auto& c : { flux.lireCase (n), cases[static_cast<size_t> (n)] })
        {
            EXPECT_EQ (c.niveau, -100.0f) << "case " << n;
            EXPECT_EQ (c.reduction, 0.0f) << "case " << n;
            EXPECT_EQ (c.crete, 0.0f) << "case " << n;
        }
    }
    EXPECT_EQ (flux.reductionRecente(), 0.0f);
    for (auto v : fenetre (flux, FluxMesures::tailleAnneau))
        ASSERT_EQ (v, 0.0f);
}

// At 48 kHz a 1000-sample block closes two slots and leaves 40 samples counted in the
// third, which the next block continues; the same holds at 44.1 kHz with 441.
TEST (FluxProcesseur, SlotsOfTenMillisecondsCarryAcrossHostBlocks)
{
    struct Cas
    {
        double fs;
        std::initializer_list<int> tailles;
        int32_t cases;
    };
    const Cas cas[] = {
        { 48000.0, { 1000 }, 2 },
        { 48000.0, { 1000, 439 }, 2 },
        { 48000.0, { 1000, 440 }, 3 },
        { 48000.0, { 3001 }, 6 },
        { 48000.0, { 479, 1 }, 1 },
        { 44100.0, { 1000 }, 2 },
        { 44100.0, { 1000, 322 }, 2 },
        { 44100.0, { 1000, 323 }, 3 },
        { 44100.0, { 1, 440 }, 1 },
        { 44100.0, { 1025, 1025, 1025 }, 6 },
    };
    for (const auto& c : cas)
    {
        BancProcesseur banc (c.fs);
        int64_t total = 0;
        for (auto t : c.tailles)
        {
            banc.bloc (t, silence);
            total += t;
        }
        EXPECT_EQ (banc.flux().positionHistorique(), c.cases) << c.fs << " Hz, blocs " << texteTailles (c.tailles);
        EXPECT_EQ (banc.flux().positionAnneau(), total) << c.fs << " Hz, blocs " << texteTailles (c.tailles);
    }
}

// One loud sample on both channels lands in the ring at its number plus the latency
// (the mono signal aligned with the processed output), and in exactly that slot.
TEST (FluxProcesseur, DelayedMonoSampleLandsInItsRingPlaceAndSlotWhateverTheBlocks)
{
    struct Cas
    {
        double fs;
        std::initializer_list<int> tailles;
    };
    const Cas cas[] = {
        { 48000.0, { 1000 } }, { 48000.0, { 1023, 1025 } }, { 48000.0, { 3001 } }, { 48000.0, { 17 } },
        { 44100.0, { 1000 } }, { 44100.0, { 1025 } },       { 44100.0, { 4096 } }, { 44100.0, { 1, 999 } },
    };
    constexpr int64_t total = 3000;
    for (const auto& c : cas)
    {
        const auto spc = parCase (c.fs);
        const auto latence = static_cast<int64_t> (std::lround (0.0015 * c.fs));
        // First and last sample of a slot once delayed, and the first block boundaries.
        for (const int64_t position : { int64_t { 0 }, spc - latence - 1, spc - latence, int64_t { 999 },
                                        int64_t { 1000 }, int64_t { 1024 }, 2 * spc - latence })
        {
            const auto contexte = std::to_string (c.fs) + " Hz, blocs " + texteTailles (c.tailles)
                                  + ", pointe " + std::to_string (position);
            BancProcesseur banc (c.fs);
            ASSERT_EQ (banc.processeur->getLatencySamples(), latence);
            banc.flot (total, c.tailles, [&] (int64_t n, int) { return n == position ? pointe : 0.0f; });

            const auto& flux = banc.flux();
            ASSERT_EQ (flux.positionAnneau(), total) << contexte;
            const auto q = flux.positionHistorique();
            ASSERT_EQ (q, total / spc) << contexte;

            const auto retarde = position + latence;
            for (int64_t n = 0; n < q; ++n)
                EXPECT_EQ (flux.lireCase (n).crete, n == retarde / spc ? pointe : 0.0f) << contexte << ", case " << n;

            const auto v = fenetre (flux);
            for (int j = 0; j < 4096; ++j)
            {
                const auto numero = total - 4096 + j;
                EXPECT_EQ (v[static_cast<size_t> (j)], numero == retarde ? pointe : 0.0f) << contexte << ", j " << j;
            }
        }
    }
}

TEST (FluxProcesseur, TenSecondsOfAudioCountThousandSlots)
{
    struct Cas
    {
        double fs;
        int taille;
    };
    for (const auto& c : { Cas { 48000.0, 512 }, Cas { 44100.0, 1000 }, Cas { 48000.0, 3001 } })
    {
        BancProcesseur banc (c.fs);
        const auto total = static_cast<int64_t> (c.fs * 10.0);
        banc.flot (total, { c.taille }, [] (int64_t n, int) { return 0.2f * std::sin (0.05f * static_cast<float> (n)); });
        EXPECT_EQ (banc.flux().positionHistorique(), 1000) << c.fs;
        EXPECT_EQ (banc.flux().positionAnneau(), total) << c.fs;
    }
}

// Past the largest int the slot counter continues at 1024, which is index 0: the last
// slots before and the first after the wrap read back in order.
TEST (FluxProcesseur, SlotCounterWrapsToTenTwentyFourAndIndicesContinue)
{
    BancProcesseur banc (48000.0);
    constexpr auto grand = std::numeric_limits<int32_t>::max();
    banc.flux().placerHistoriquePourEssai (grand - 1);

    // Slot k (0, 1, 2 from here) gets one sample of 0.1 × (k + 1), placed mid-slot once delayed.
    banc.flot (3 * 480 + 100, { 1000 }, [] (int64_t n, int)
               { return n % 480 == 200 ? 0.1f * static_cast<float> (n / 480 + 1) : 0.0f; });

    const auto& flux = banc.flux();
    ASSERT_EQ (flux.positionHistorique(), 1025);
    EXPECT_EQ (flux.lireCase (grand - 1).crete, 0.1f);
    EXPECT_EQ (flux.lireCase (grand).crete, 0.2f);
    EXPECT_EQ (flux.lireCase (1024).crete, 0.3f);
    EXPECT_EQ (flux.lireCase (0).crete, 0.3f) << "1024 is physical index 0";

    FluxMesures::Case recentes[3];
    flux.lireCases (flux.positionHistorique(), recentes, 3);
    EXPECT_EQ (recentes[0].crete, 0.1f);
    EXPECT_EQ (recentes[1].crete, 0.2f);
    EXPECT_EQ (recentes[2].crete, 0.3f);
}

// A non-finite sample is published as 0 in the ring; an infinite one zeroes its slot's
// peak, a NaN one leaves it as the other samples made it. Nothing else turns bad.
TEST (FluxProcesseur, NonFiniteSamplesNeverReachTheRingOrTheHistories)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Cas
    {
        const char* nom;
        float mauvais;
        float creteCase;
    };
    const Cas cas[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.25f },
        { "+inf", inf, 0.0f },
        { "-inf", -inf, 0.0f },
    };
    for (const auto canaux : { 1, 2 })
    {
        for (const auto& c : cas)
        {
            BancProcesseur banc (48000.0, canaux);
            constexpr int64_t mauvais = 996; // near the first block's end; slot 2 once delayed by 72
            constexpr int64_t total = 6 * 480;
            const auto contexte = std::string (c.nom) + ", " + std::to_string (canaux) + " canal(aux)";
            bool sortieFinie = true;
            for (int64_t fait = 0; fait < total; fait += 1000)
            {
                auto& sortie = banc.bloc (static_cast<int> (std::min<int64_t> (1000, total - fait)),
                                          [&] (int64_t n, int) { return n == mauvais ? c.mauvais : 0.25f; });
                for (int ch = 0; ch < canaux; ++ch)
                    for (int k = 0; k < sortie.getNumSamples(); ++k)
                        sortieFinie = sortieFinie && std::isfinite (sortie.getSample (ch, k));
            }
            EXPECT_TRUE (sortieFinie) << contexte;

            const auto& flux = banc.flux();
            ASSERT_EQ (flux.positionHistorique(), 6) << contexte;
            for (int64_t n = 0; n < 6; ++n)
            {
                const auto cs = flux.lireCase (n);
                EXPECT_EQ (cs.crete, n == 2 ? c.creteCase : 0.25f) << contexte << ", case " << n;
                EXPECT_TRUE (std::isfinite (cs.niveau) && std::isfinite (cs.reduction)) << contexte << ", case " << n;
            }
            const auto v = fenetre (banc.flux(), static_cast<int> (total));
            for (int64_t n = 72; n < total; ++n)
                EXPECT_EQ (v[static_cast<size_t> (n)], n == mauvais + 72 ? 0.0f : 0.25f) << contexte << ", échantillon " << n;

            const auto t = banc.flux().vider();
            EXPECT_TRUE (std::isfinite (t.sommeReduction) && std::isfinite (t.sommeSifflantes)
                         && std::isfinite (t.reductionCrete))
                << contexte;
        }
    }

    // A NaN sample does not hide the rest of its block from the input peak and the
    // activity stamp, wherever it sits in the block.
    for (const auto position : { 0, 1, 500, 996, 998, 999 })
    {
        BancProcesseur banc (48000.0);
        const auto t = banc.totauxDe (1000, [&]
        {
            banc.numero = 0;
            banc.bloc (1000, [&] (int64_t n, int) { return n == position ? std::numeric_limits<float>::quiet_NaN() : 0.25f; });
        });
        EXPECT_EQ (t.creteEntree, 0.25f) << "NaN at " << position;
        EXPECT_GT (banc.flux().derniereActiviteMs(), 0.0) << "NaN at " << position;
    }
}

// Bypassed, the engine keeps running: ring and histories move and the link totals
// count, but the input peak and the activity stamp stay as they were.
TEST (FluxProcesseur, BypassKeepsTheDisplayMovingButLeavesInputPeakAndActivity)
{
    BancProcesseur banc (48000.0);
    const auto fort = [] (int64_t n, int) { return n % 100 == 0 ? 0.8f : 0.1f; };
    banc.bloc (1000, fort);
    const auto activite = banc.flux().derniereActiviteMs();
    ASSERT_GT (activite, 0.0);
    banc.flux().vider();

    const auto t = banc.totauxDe (3000, [&] { banc.flot (3000, { 1000 }, fort, true); });
    EXPECT_EQ (t.nombreEchantillons, 3000);
    EXPECT_EQ (t.creteEntree, 0.0f);
    EXPECT_EQ (banc.flux().derniereActiviteMs(), activite);
    EXPECT_EQ (banc.flux().positionHistorique(), banc.numero / 480);
    EXPECT_EQ (banc.flux().positionAnneau(), banc.numero);
    EXPECT_EQ (banc.flux().lireCase (banc.flux().positionHistorique() - 1).crete, 0.8f);
}

// The activity stamp moves only for a block whose input peak exceeds 0.001; the input
// peak drained is the largest since the last drain.
TEST (FluxProcesseur, InputPeakAndActivityFollowTheProcessedBlocks)
{
    BancProcesseur banc (48000.0);
    struct Cas
    {
        float crete;
        bool active;
    };
    for (const auto& c : { Cas { 0.0f, false }, Cas { 0.001f, false }, Cas { 0.0011f, true }, Cas { 0.001f, false },
                           Cas { 0.5f, true } })
    {
        const auto avant = banc.flux().derniereActiviteMs();
        const auto t = banc.totauxDe (256, [&] { banc.bloc (256, [&] (int64_t n, int) { return n % 2 == 0 ? c.crete : -c.crete; }); });
        EXPECT_EQ (t.creteEntree, c.crete) << "crête " << c.crete;
        if (c.active)
            EXPECT_GT (banc.flux().derniereActiviteMs(), avant) << "crête " << c.crete;
        else
            EXPECT_EQ (banc.flux().derniereActiviteMs(), avant) << "crête " << c.crete;
    }

    const auto t = banc.totauxDe (768, [&]
    {
        for (const auto c : { 0.3f, 0.7f, 0.5f })
            banc.bloc (256, [c] (int64_t, int) { return c; });
    });
    EXPECT_EQ (t.creteEntree, 0.7f);
    EXPECT_EQ (t.nombreEchantillons, 768);
}

// A new prepare drops only what belongs to the audio thread (the slot in progress and
// the mono delay); what readers see stays, so the spectrum still shows the old audio.
TEST (FluxProcesseur, PrepareResetsTheSlotAndDelayButKeepsWhatReadersSee)
{
    // A loud sample in the middle and one at the very end, still inside the 72-sample delay.
    const auto source = [] (int64_t n, int) { return n == 500 || n == 999 ? pointe : 0.0f; };
    std::unique_ptr<BancProcesseur> essai;
    FluxMesures::Totaux t;
    // A fresh instance per attempt, as the measurement thread may drain first (see totauxDe).
    for (int i = 0; i < 5 && t.nombreEchantillons != 1000; ++i)
    {
        essai = std::make_unique<BancProcesseur> (48000.0);
        essai->flux().vider();
        essai->bloc (1000, source);
        essai->preparer (44100.0);
        t = essai->flux().vider();
    }
    auto& banc = *essai;
    EXPECT_EQ (t.nombreEchantillons, 1000) << "totals survive the prepare";
    EXPECT_EQ (banc.flux().positionHistorique(), 2);
    EXPECT_EQ (banc.flux().positionAnneau(), 1000);
    EXPECT_EQ (banc.flux().echantillonsParCaseActuels(), 441);
    auto v = fenetre (banc.flux());
    EXPECT_EQ (v[4096 - 1000 + 500 + 72], pointe) << "the ring is not cleared";

    // The 40 samples counted before the prepare are gone: 441 new ones close one slot.
    banc.bloc (440, silence);
    EXPECT_EQ (banc.flux().positionHistorique(), 2);
    banc.bloc (1, silence);
    EXPECT_EQ (banc.flux().positionHistorique(), 3);
    // The late sample was still in the delay at the prepare: it never comes out.
    EXPECT_EQ (banc.flux().lireCase (2).crete, 0.0f);
    v = fenetre (banc.flux(), 441);
    for (auto x : v)
        EXPECT_EQ (x, 0.0f);
}

TEST (FluxProcesseur, ReductionMeterReadsTheLargestOfTheLastThreeSlots)
{
    // Loud broadband noise against a quiet voice makes the engine reduce.
    BancProcesseur banc (48000.0);
    juce::Random aleatoire (42);
    banc.flot (48000, { 1000 }, [&] (int64_t n, int)
               { return (n / 4800) % 2 == 0 ? 0.5f * (aleatoire.nextFloat() * 2.0f - 1.0f) : 0.05f * std::sin (0.03f * static_cast<float> (n)); });

    const auto& flux = banc.flux();
    const auto q = flux.positionHistorique();
    float attendu = 0.0f;
    float plusGrande = 0.0f;
    for (int64_t n = 0; n < q; ++n)
    {
        plusGrande = std::max (plusGrande, flux.lireCase (n).reduction);
        if (n >= q - 3)
            attendu = std::max (attendu, flux.lireCase (n).reduction);
    }
    EXPECT_GT (plusGrande, 0.5f) << "the signal should make the engine reduce";
    EXPECT_EQ (flux.reductionRecente(), attendu);
}

// The editor reads while the audio thread writes: each counter is published after the
// values it covers, so every ring sample and slot before it reads as written (unless
// the writer has gone far enough on to overwrite it during the read, which the reader
// detects by reading the counter again). The totals drained meanwhile never exceed what
// was written (the measurement thread drains the rest). Bounded to half a second.
TEST (FluxProcesseur, ReaderSeesEveryPublishedValueWhileTheAudioThreadWrites)
{
    BancProcesseur banc (48000.0);
    constexpr int64_t latence = 72;
    // The input tells its own number, exactly representable and equal on both channels.
    const auto valeur = [] (int64_t n) { return n < 0 ? 0.0f : static_cast<float> (n % 1000 + 1) / 2000.0f; };
    const auto creteCase = [&] (int64_t q)
    {
        float c = 0.0f;
        for (auto m = q * 480; m < (q + 1) * 480; ++m)
            c = std::max (c, valeur (m - latence));
        return c;
    };

    std::atomic<bool> fini { false };
    int64_t ecrits = 0;
    std::thread audio ([&]
    {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds (500);
        constexpr int tailles[] = { 1000, 17, 1025, 512, 1 };
        for (size_t i = 0; std::chrono::steady_clock::now() < fin; ++i)
            banc.bloc (tailles[i % std::size (tailles)], [&] (int64_t n, int) { return valeur (n); });
        ecrits = banc.numero;
        fini = true;
    });

    auto& flux = banc.flux();
    std::vector<float> v (4096);
    std::vector<FluxMesures::Case> cases (64);
    int64_t draines = 0;
    int fenetresVerifiees = 0, erreursAnneau = 0, erreursCases = 0;
    while (! fini.load())
    {
        const int64_t p = flux.lireFenetre (v.data(), 4096);
        if (flux.positionAnneau() - p <= 2048)
        {
            ++fenetresVerifiees;
            for (int j = 0; j < 4096; ++j)
                if (v[static_cast<size_t> (j)] != valeur (p - 4096 + j - latence))
                    ++erreursAnneau;
        }

        const auto q = flux.positionHistorique();
        flux.lireCases (q, cases.data(), 64);
        if (flux.positionHistorique() - q < 512)
            for (int j = 0; j < 64; ++j)
                if (q - 64 + j >= 0 && cases[static_cast<size_t> (j)].crete != creteCase (q - 64 + j))
                    ++erreursCases;

        draines += flux.vider().nombreEchantillons;
    }
    audio.join();
    draines += flux.vider().nombreEchantillons;

    EXPECT_GT (fenetresVerifiees, 10);
    EXPECT_EQ (erreursAnneau, 0);
    EXPECT_EQ (erreursCases, 0);
    EXPECT_LE (draines, ecrits);
    EXPECT_GT (draines, 0);
}
