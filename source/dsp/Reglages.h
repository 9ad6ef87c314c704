#pragma once

#include "Plages.h"

#include <cstdint>

// The seven settings of the de-esser in their own units: the only input of the
// engine besides audio. A default-constructed value holds the parameters' defaults.
struct Reglages
{
    float seuil = plages::seuil.defaut;         // dB
    float frequence = plages::frequence.defaut; // Hz
    float plage = plages::plage.defaut;         // dB
    int32_t mode = static_cast<int32_t> (plages::mode.defaut); // 0 = Split, 1 = Wide
    bool ecoute = plages::ecoute.defaut > 0.5f; // Listen: hear only the monitored high band
    float sortie = plages::sortie.defaut;       // dB
    float mix = plages::mix.defaut;             // percent
};
