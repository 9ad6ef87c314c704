#pragma once

#include "Aiguillage.h"
#include "Chaine.h"
#include "Detecteur.h"
#include "Filtre.h"
#include "Reglages.h"

#include <array>
#include <cstdint>

// The whole de-essing signal path: band split with look-ahead, relative sibilance
// detection, gain computer and reduction (Split or Wide), Mix, Output and Listen.
// A plain class driven by Reglages: it knows nothing of parameters, threads or hosts.
// Not thread-safe; one thread drives an instance. State is double precision, audio
// single precision. This class takes the settings in and smooths them; the chunks of
// a block run in Morceau.h, on the instruction set chosen in Aiguillage.h.
class MoteurSifflantes
{
public:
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
    int32_t latenceEchantillons() const noexcept { return chaine.latence; }
    float derniereReduction() const noexcept { return reductionFinBloc; }

    // The relative level in dB of a power ratio, floored at -100 dB (also for 0).
    static double niveauRelatifDb (double rapport) noexcept { return sifflantes::niveauRelatifDb (rapport); }

    // Level change (dB) that a Split reduction of `reduction` dB with corner `coupure`
    // makes at frequency `frequence`, for a sample rate `fs` (<= 0: analogue prototype).
    static double reponseReductionDb (double frequence, double coupure, double reduction, double fs) noexcept;

    // The engine starts on the widest instruction set the processor has.
    using JeuInstructions = sifflantes::JeuInstructions;
    static bool disponible (JeuInstructions jeuDemande) noexcept { return sifflantes::disponible (jeuDemande); }
    // Chooses the instruction set; an unavailable one leaves the choice unchanged.
    void utiliser (JeuInstructions jeuDemande) noexcept;
    JeuInstructions jeuUtilise() const noexcept { return jeu; }

private:
    // Smoothed settings; `octaves` is log2 (frequency / 1000 Hz).
    struct Parametrage
    {
        double seuil, octaves, plage, sortie, mix, large, ecoute;
    };

    static Parametrage cibleDepuis (const Reglages& reglages) noexcept;
    static bool memesValeurs (const Parametrage& a, const Parametrage& b) noexcept;
    static bool memesReglages (const Reglages& a, const Reglages& b) noexcept;
    void calculerCoefficients() noexcept;
    void calculerGainSortie() noexcept;
    void lisserReglages() noexcept;
    sifflantes::Instantane instantane() const noexcept;
    void traiterMorceaux (const sifflantes::Bloc& bloc, int nombreEchantillons,
                          sifflantes::TraitementsMorceau traitements) noexcept;

    double coefLissage = 1.0;
    double gainSortie = 1.0;
    // The sections at the current corner frequency (coupureActuelle), set by the first
    // block before any use.
    std::array<sifflantes::Section, 2> sections {};
    double coupureActuelle = 1000.0;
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
    float reductionFinBloc = 0.0f;
    JeuInstructions jeu = sifflantes::jeuLePlusLarge();

    sifflantes::Chaine chaine;
};
