#pragma once

#include "Reglages.h"
#include "Voies.h"

#include <array>
#include <cstdint>
#include <vector>

// The whole de-essing signal path: band split with look-ahead, relative sibilance
// detection, gain computer and reduction (Split or Wide), Mix, Output and Listen.
// A plain class driven by Reglages: it knows nothing of parameters, threads or hosts.
// Not thread-safe; one thread drives an instance. State is double precision, audio
// single precision.
class MoteurSifflantes
{
public:
    MoteurSifflantes();

    // Prepares for a sample rate and resets every state; the next block snaps to its
    // settings. Safe to call again whenever the engine is not processing.
    void preparer (double frequence);

    // Processes `nombreEchantillons` samples of one (canaux == 1) or two channels in
    // place. Each output array may be null; otherwise it receives one value per sample.
    // The relative level comes as the power ratio of the high band to the voice (0 when
    // there is none): a meter takes the largest ratio of its span and converts that one
    // with niveauRelatifDb, which gives the largest level without a logarithm a sample.
    void traiter (float* const* canaux, int nombreCanaux, int nombreEchantillons,
                  const Reglages& reglages, float* reductionDb, float* puissanceAigu,
                  double* rapportsRelatifs) noexcept;

    // Look-ahead in samples, valid after preparer.
    int32_t latenceEchantillons() const noexcept { return latence; }
    float derniereReduction() const noexcept { return reductionFinBloc; }
    bool estPret() const noexcept { return pret; }

    // The relative level in dB of a power ratio, floored at -100 dB (also for 0).
    static double niveauRelatifDb (double rapport) noexcept;

    // Level change (dB) that a Split reduction of `reduction` dB with corner `coupure`
    // makes at frequency `frequence`, for a sample rate `fs` (<= 0: analogue prototype).
    static double reponseReductionDb (double frequence, double coupure, double reduction, double fs) noexcept;

    // Smoothed settings; `octaves` is log2 (frequency / 1000 Hz).
    struct Parametrage
    {
        double seuil, octaves, plage, sortie, mix, large, ecoute;
    };

    struct Section
    {
        double k, a1, a2, a3;
    };

    // {ic1, ic2} of one state-variable filter.
    struct Etat
    {
        double ic1 = 0.0, ic2 = 0.0;
    };

    struct Sorties
    {
        double bande, bas, haut;
    };

    static Sorties pasFiltre (double x, const Section& section, Etat& etat) noexcept;

    // The instruction sets the per-channel arithmetic can run on. Both filter sections of
    // every channel run side by side: in scalars; in one SSE2 register for mono and two
    // for stereo; in the same for mono in AVX's encoding and in one AVX register for
    // stereo. Every one gives the same output, bit for bit; the engine starts on the
    // widest the processor has.
    enum class JeuInstructions
    {
        scalaire,
        sse2,
        avx
    };

    static bool disponible (JeuInstructions jeu) noexcept;
    // Chooses the instruction set; an unavailable one leaves the choice unchanged.
    void utiliser (JeuInstructions jeu) noexcept;
    JeuInstructions jeuUtilise() const noexcept { return jeu; }

    // What the settings are on one sample: smoothed values, filter sections and the
    // Output gain.
    struct Instantane
    {
        std::array<Section, 2> sections;
        double seuil, plage, gainSortie, mix, large, ecoute;
    };

private:
    // Samples whose settings are smoothed ahead of their processing: the smoothing and
    // the coefficients it recomputes then stay off the audio's chain.
    static constexpr int tailleMorceau = 128;

    static Parametrage cibleDepuis (const Reglages& reglages) noexcept;
    static bool memesValeurs (const Parametrage& a, const Parametrage& b) noexcept;
    static bool memesReglages (const Reglages& a, const Reglages& b) noexcept;
    std::array<double, 2> amortissements() const noexcept;
    void calculerCoefficients() noexcept;
    template <class Voies>
    void coefficientsDuMorceau (int n) noexcept;
    void calculerGainSortie() noexcept;
    void lisserReglages() noexcept;
    Instantane instantane() const noexcept;

    // The lane types of one instruction set: two lanes for mono, four for stereo.
    template <class Mono, class Stereo, bool avx>
    void traiterCanaux (bool mono, float* const* canaux, int nombreEchantillons, float* reductionDb,
                        float* puissanceAigu, double* rapportsRelatifs) noexcept;
    template <class Voies, bool avx>
    void traiterMorceaux (float* const* canaux, int nombreEchantillons, float* reductionDb, float* puissanceAigu,
                          double* rapportsRelatifs) noexcept;
    // One chunk; `mouvant`: the settings differ from sample to sample. The loop itself,
    // then that loop compiled for the base instruction set and for AVX. `Voies` holds
    // both sections of every channel.
    template <class Voies, bool mouvant>
    void traiterMorceau (float* const* canaux, int debut, int n, float* reductionDb, float* puissanceAigu,
                         double* rapportsRelatifs) noexcept;
    template <class Voies, bool mouvant>
    void traiterMorceauBase (float* const* canaux, int debut, int n, float* reductionDb, float* puissanceAigu,
                             double* rapportsRelatifs) noexcept;
    template <class Voies, bool mouvant>
    SIBILOR_CIBLE_AVX void traiterMorceauAvx (float* const* canaux, int debut, int n, float* reductionDb,
                                              float* puissanceAigu, double* rapportsRelatifs) noexcept;

    double frequenceEchantillonnage = 48000.0;
    double tempsLissage = 0.005;
    double coefLissage = 1.0;
    double coefPuissance = 1.0;
    double coefAttaque = 1.0;
    double coefRelachement = 1.0;
    double gainSortie = 1.0;
    std::array<Section, 2> sections;
    // [section][canal]
    std::array<std::array<Etat, 2>, 2> etatsDetection {};
    std::array<std::array<Etat, 2>, 2> etatsReduction {};
    double puissanceAiguLissee = 0.0;
    double puissanceVoixLissee = 0.0;
    double puissanceVoixTenue = 0.0;
    double decroissanceTenue = 1.0;
    double reductionLissee = 0.0;
    // The defaults until the first block snaps to its settings.
    Parametrage actuels = cibleDepuis (Reglages {});
    // The last settings received and their targets: a host sends the same settings block
    // after block, and their targets cost a logarithm.
    Reglages reglagesRecus {};
    Parametrage cibleRecue = actuels;
    Parametrage cibles = actuels;
    bool lissageActif = false;
    bool alignerAuProchain = true;
    bool pret = false;
    int32_t latence = 1;
    int32_t positionRetard = 0;
    // The look-ahead lines: the channels of a sample side by side (room for two).
    std::vector<float> retardEntree;
    std::vector<float> retardAigu;
    float reductionFinBloc = 0.0f;
    JeuInstructions jeu = JeuInstructions::scalaire;

    // The settings of each sample of a chunk, computed ahead of it (only the first
    // when they hold still).
    std::array<Instantane, tailleMorceau> instantanes {};
    // The corner frequency of each sample of a moving chunk, and of the last sample.
    std::array<double, tailleMorceau> coupuresMorceau {};
    double coupureActuelle = 1000.0;

    // What one pass over a chunk hands to the next, per sample (channels side by side).
    struct TamponMorceau
    {
        std::array<double, tailleMorceau> aigu, voix, reduction, facteurW;
        std::array<std::array<double, 2>, tailleMorceau> entreeRetardee, aiguRetarde;
    };
    TamponMorceau tamponMorceau {};

    // Power ratio of the high band to the voice on the last sample (0: none).
    double rapportRelatif = 0.0;
};
