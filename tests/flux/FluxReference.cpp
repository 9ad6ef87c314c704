// What the processor publishes equals the engine's own metering rows folded by hand:
// per block the totals, per 10 ms slot the three maxima, per sample the delayed mono
// signal. A second engine, fed the same chunks, supplies the rows.
#include "BancProcesseur.h"

#include <cmath>
#include <vector>

namespace
{
// The engine's rows for one processed stream, and the delayed mono signal.
struct Lignes
{
    std::vector<float> reduction, aigu, relatif, retarde, sortie;
};

Lignes rejouer (double fs, const Reglages& reglages, const std::vector<int>& tailles,
                const BancProcesseur::Source& source)
{
    Lignes l;
    MoteurSifflantes moteur;
    moteur.preparer (fs);
    std::vector<float> retard (static_cast<size_t> (moteur.latenceEchantillons()), 0.0f);
    size_t position = 0;
    int64_t numero = 0;
    std::vector<float> g (1024), d (1024), red (1024), haut (1024);
    std::vector<double> rel (1024);

    for (auto taille : tailles)
    {
        for (int i = 0; i < taille; i += 1024)
        {
            const auto m = std::min (1024, taille - i);
            for (int k = 0; k < m; ++k)
            {
                g[static_cast<size_t> (k)] = source (numero + i + k, 0);
                d[static_cast<size_t> (k)] = source (numero + i + k, 1);
                const auto mono = (g[static_cast<size_t> (k)] + d[static_cast<size_t> (k)]) * 0.5f;
                l.retarde.push_back (std::exchange (retard[position], mono));
                position = (position + 1) % retard.size();
            }
            float* canaux[2] = { g.data(), d.data() };
            moteur.traiter (canaux, 2, m, reglages, red.data(), haut.data(), rel.data());
            l.reduction.insert (l.reduction.end(), red.begin(), red.begin() + m);
            l.aigu.insert (l.aigu.end(), haut.begin(), haut.begin() + m);
            // Each sample's own level: a slot must show the largest of them.
            for (int k = 0; k < m; ++k)
                l.relatif.push_back (static_cast<float> (MoteurSifflantes::niveauRelatifDb (rel[static_cast<size_t> (k)])));
            l.sortie.insert (l.sortie.end(), g.begin(), g.begin() + m);
        }
        numero += taille;
    }
    return l;
}
} // namespace

TEST (FluxReference, PublishedValuesAreTheEngineRowsFoldedPerBlockSlotAndSample)
{
    constexpr double fs = 48000.0;
    // Alternating 100 ms of quiet vowel and loud hiss, so the engine reduces.
    const BancProcesseur::Source source = [] (int64_t n, int canal)
    {
        if ((n / 4800) % 2 == 0)
            return 0.3f * std::sin (0.026f * static_cast<float> (n));
        const auto bruit = static_cast<float> ((n * 1103515245 + 12345 + canal * 7) % 65536) / 32768.0f - 1.0f;
        return 0.4f * bruit;
    };
    const std::vector<int> tailles { 1000, 3001, 17, 1024, 1025, 2000, 4096, 512, 999, 1000, 1000,
                                     3001, 4096, 4096, 2500, 1234, 4321, 480, 481, 2048, 3000 };

    BancProcesseur banc (fs);
    const auto lignes = rejouer (fs, banc.processeur->lireReglages(), tailles, source);

    int blocsVerifies = 0;
    size_t debut = 0;
    float reductionMax = 0.0f;
    for (auto taille : tailles)
    {
        banc.flux().vider();
        const auto& sortie = banc.bloc (taille, source);
        const auto t = banc.flux().vider();

        double sommeRed = 0.0, sommeAigu = 0.0;
        float creteRed = 0.0f;
        for (size_t k = debut; k < debut + static_cast<size_t> (taille); ++k)
        {
            sommeRed += static_cast<double> (lignes.reduction[k]);
            sommeAigu += static_cast<double> (lignes.aigu[k]);
            creteRed = std::max (creteRed, lignes.reduction[k]);
            ASSERT_EQ (sortie.getSample (0, static_cast<int> (k - debut)), lignes.sortie[k]) << "échantillon " << k;
        }
        reductionMax = std::max (reductionMax, creteRed);
        debut += static_cast<size_t> (taille);

        // The measurement thread may have drained this block first; it then took all of it.
        if (t.nombreEchantillons == 0)
            continue;
        ++blocsVerifies;
        EXPECT_EQ (t.nombreEchantillons, taille);
        EXPECT_EQ (t.sommeReduction, sommeRed);
        EXPECT_EQ (t.sommeSifflantes, sommeAigu);
        EXPECT_EQ (t.reductionCrete, creteRed);
    }
    EXPECT_GE (blocsVerifies, static_cast<int> (tailles.size()) - 2);
    EXPECT_GT (reductionMax, 1.0f) << "the signal should make the engine reduce";

    // Slots: the maxima of every complete run of 480 samples.
    const auto& flux = banc.flux();
    const auto total = static_cast<int64_t> (debut);
    ASSERT_EQ (flux.positionHistorique(), total / 480);
    for (int64_t n = std::max<int64_t> (0, total / 480 - 1024); n < total / 480; ++n)
    {
        float niveau = -100.0f, reduction = 0.0f, crete = 0.0f;
        for (auto k = static_cast<size_t> (n * 480); k < static_cast<size_t> ((n + 1) * 480); ++k)
        {
            niveau = std::max (niveau, lignes.relatif[k]);
            reduction = std::max (reduction, lignes.reduction[k]);
            crete = std::max (crete, std::abs (lignes.retarde[k]));
        }
        const auto c = flux.lireCase (n);
        EXPECT_EQ (c.niveau, niveau) << "case " << n;
        EXPECT_EQ (c.reduction, reduction) << "case " << n;
        EXPECT_EQ (c.crete, crete) << "case " << n;
    }

    // Ring: the last 8192 delayed mono samples, oldest first.
    std::vector<float> fenetre (FluxMesures::tailleAnneau);
    EXPECT_EQ (flux.lireFenetre (fenetre.data(), FluxMesures::tailleAnneau), total);
    for (size_t j = 0; j < fenetre.size(); ++j)
        ASSERT_EQ (fenetre[j], lignes.retarde[static_cast<size_t> (total) - fenetre.size() + j]) << "j " << j;
}
