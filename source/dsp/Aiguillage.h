#pragma once

#include "Chaine.h"

// Which instruction set runs the engine's chunks. Both filter sections of every channel
// run side by side: in scalars; in one SSE2 register for mono and two for stereo; in the
// same for mono in AVX's encoding and in one AVX register for stereo. Every one gives
// the same output, bit for bit.
namespace sifflantes
{
enum class JeuInstructions
{
    scalaire,
    sse2,
    avx
};

// Whether this build and this processor can run the instruction set.
bool disponible (JeuInstructions jeu) noexcept;
// The widest instruction set available.
JeuInstructions jeuLePlusLarge() noexcept;

// The processing of one chunk (traiterMorceau), compiled for one instruction set and
// channel count: `fixe` where the settings hold still over the chunk, `mouvant` where
// they differ from sample to sample.
using TraitementMorceau = void (*) (Chaine& chaine, const Bloc& bloc, int debut, int n) noexcept;

struct TraitementsMorceau
{
    TraitementMorceau fixe, mouvant;
};

// For an available instruction set; mono or stereo.
TraitementsMorceau traitementsMorceau (JeuInstructions jeu, bool mono) noexcept;
} // namespace sifflantes
