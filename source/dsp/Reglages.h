#pragma once

#include <cstdint>

// The seven settings of the de-esser in their own units: the only input of the
// engine besides audio. A default-constructed value holds the parameters' defaults.
struct Reglages
{
    float seuil = -20.0f;       // dB
    float frequence = 6000.0f;  // Hz
    float plage = 8.0f;         // dB
    int32_t mode = 0;           // 0 = Split, 1 = Wide
    bool ecoute = false;        // Listen: hear only the monitored high band
    float sortie = 0.0f;        // dB
    float mix = 100.0f;         // percent
};
