#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Everything the audio thread publishes about the sound for other threads: the link
// totals that the measurement thread drains, the ring of the delayed mono signal for
// the editor's spectrum, and three 10 ms histories. One writer (the audio thread),
// readers that never block it. The index arithmetic of the ring and the histories
// lives here and nowhere else.
class FluxMesures
{
public:
    static constexpr int tailleAnneau = 8192;
    static constexpr int nombreCases = 1024;
    static constexpr int32_t moduloAnneau = 1 << 30; // a multiple of tailleAnneau
    static constexpr float niveauVide = -100.0f;

    FluxMesures();

    // --- Writer side (audio thread, and prepareToPlay for preparer) ---

    // Resets the private part only: slot accumulators and the mono delay. The ring,
    // the histories, their counters and the totals keep their contents.
    void preparer (double frequenceEchantillonnage, int32_t latence);

    // Input peak of a processed (not bypassed) block.
    void noterCreteEntree (float crete, double maintenantMs) noexcept;

    // Block accumulators, local to one processed host block.
    struct Bloc
    {
        double sommeReduction = 0.0;
        double sommeAigu = 0.0;
        float reductionCrete = 0.0f;
        int32_t ecritureAnneau = 0;
    };

    Bloc commencerBloc() const noexcept;
    // Per-sample metering of one chunk; rows as the engine wrote them (the relative
    // level as power ratios: a slot converts only its largest to dB).
    void ajouterMorceau (Bloc& bloc, const float* mono, const float* reductionDb,
                         const float* puissanceAigu, const double* rapportsRelatifs, int n) noexcept;
    void publierBloc (const Bloc& bloc, int nombreEchantillonsHote) noexcept;

    // --- Reader side ---

    // What the measurement thread drains every 300 ms; reading resets the totals.
    struct Totaux
    {
        float creteEntree = 0.0f;
        float reductionCrete = 0.0f;
        double sommeReduction = 0.0;
        double sommeSifflantes = 0.0;
        int64_t nombreEchantillons = 0;
    };
    Totaux vider() noexcept;
    double derniereActiviteMs() const noexcept { return derniereActivite.load(); }

    // Counter of the next ring sample (modulo 2^30) and of the next history slot.
    int32_t positionAnneau() const noexcept { return ecritureAnneau.load (std::memory_order_acquire); }
    int32_t positionHistorique() const noexcept { return ecritureHisto.load (std::memory_order_acquire); }

    // The last `taille` (at most tailleAnneau) ring samples before the published
    // position, oldest first. Returns the position read, so a caller can tell new
    // audio from a repeat.
    int32_t lireFenetre (float* destination, int taille) const noexcept;

    struct Case
    {
        float niveau = niveauVide;
        float reduction = 0.0f;
        float crete = 0.0f;
    };
    // Slot number `numero` (counted since creation); a number below 0 reads empty.
    Case lireCase (int64_t numero) const noexcept;
    // The most recent `nombre` slots before `fin` (oldest first) into `destination`.
    void lireCases (int32_t fin, Case* destination, int nombre) const noexcept;
    // Largest reduction of the last three slots: the editor's reduction meter.
    float reductionRecente() const noexcept;

    int32_t echantillonsParCaseActuels() const noexcept { return echantillonsParCase; }

    // Counter arithmetic shared with the tests.
    static int32_t avancerAnneau (int32_t position) noexcept { return (position + 1) & (moduloAnneau - 1); }
    static int32_t avancerHistorique (int32_t numero) noexcept;
    static int indiceAnneau (int64_t numero) noexcept { return static_cast<int> (numero & (tailleAnneau - 1)); }
    static int indiceCase (int64_t numero) noexcept { return static_cast<int> (numero & (nombreCases - 1)); }

    // Test hook: place the history counter (e.g. near the largest int).
    void placerHistoriquePourEssai (int32_t numero) noexcept { ecritureHisto.store (numero); }

    // Atomic maximum and add by compare-and-exchange: a NaN never enters a maximum, and
    // the loop stops as soon as the stored value is not smaller.
    static void elever (std::atomic<float>& cible, float valeur) noexcept;
    static void ajouter (std::atomic<double>& cible, double valeur) noexcept;

private:
    void fermerCase() noexcept;

    // Totals drained by the measurement thread (exchanged with 0 there).
    std::atomic<double> derniereActivite { 0.0 };
    std::atomic<float> creteEntree { 0.0f };
    std::atomic<float> reductionCrete { 0.0f };
    std::atomic<double> sommeReduction { 0.0 };
    std::atomic<double> sommeSifflantes { 0.0 };
    std::atomic<int64_t> nombreEchantillons { 0 };

    std::array<std::atomic<float>, tailleAnneau> anneau;
    std::atomic<int32_t> ecritureAnneau { 0 };
    std::array<std::atomic<float>, nombreCases> histoNiveau;
    std::array<std::atomic<float>, nombreCases> histoReduction;
    std::array<std::atomic<float>, nombreCases> histoCrete;
    std::atomic<int32_t> ecritureHisto { 0 };

    // Private to the audio thread.
    int32_t echantillonsParCase = 480;
    int32_t compteCase = 0;
    double rapportCase = 0.0;
    float reductionCase = 0.0f;
    float creteCase = 0.0f;
    std::vector<float> retardMono;
    int32_t positionRetardMono = 0;
};
