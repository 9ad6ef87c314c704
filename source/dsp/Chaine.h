#pragma once

#include "Detecteur.h"
#include "Filtre.h"

#include <array>
#include <cstdint>
#include <vector>

// What the engine's chunks read, write and carry from one to the next.
namespace sifflantes
{
// Samples whose settings are smoothed ahead of their processing: the smoothing and the
// coefficients it recomputes then stay off the audio's chain.
inline constexpr int tailleMorceau = 128;

// What the settings are on one sample: smoothed values, filter sections and the Output
// gain.
struct Instantane
{
    std::array<Section, 2> sections;
    double seuil, plage, gainSortie, mix, large, ecoute;
};

// A block's audio (one or two channels, processed in place) and its three per-sample
// arrays, each of which may be null.
struct Bloc
{
    float* const* canaux;
    float* reductionDb;
    float* puissanceAigu;
    double* rapportsRelatifs;
};

// What one pass over a chunk hands to the next, per sample (channels side by side).
struct TamponMorceau
{
    std::array<double, tailleMorceau> aigu, voix, reduction, facteurW;
    std::array<std::array<double, 2>, tailleMorceau> entreeRetardee, aiguRetarde;
};

// The channels of a sample side by side in the look-ahead lines.
inline constexpr size_t canauxParRetard = 2;

struct Chaine
{
    double frequenceEchantillonnage = 48000.0;
    // The settings of each sample of a chunk, computed ahead of it (only the first when
    // they hold still), and the corner frequency of each sample of a moving chunk.
    std::array<Instantane, tailleMorceau> instantanes {};
    std::array<double, tailleMorceau> coupures {};

    EtatsSections etatsDetection {};
    EtatsSections etatsReduction {};
    Detecteur detecteur {};

    // The look-ahead lines: the channels of a sample side by side (room for two), read
    // and written at one position.
    std::vector<float> retardEntree;
    std::vector<float> retardAigu;
    int32_t latence = 1;
    int32_t positionRetard = 0;

    TamponMorceau tampon {};
};
} // namespace sifflantes
