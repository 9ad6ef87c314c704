#pragma once

#include <array>
#include <cstddef>

// The seven settings' ranges, steps and defaults, in their own units and in the host's
// parameter order. The parameter layout, Reglages, the engine's clamps and Auto all
// read them here, so a range is changed in one place. Plain C++: the engine reads it.
namespace plages
{
struct Plage
{
    const char* id;
    float min, max, pas, defaut;
};

inline constexpr std::array<Plage, 7> table { {
    { "seuil", -50.0f, 0.0f, 0.1f, -20.0f },       // dB
    { "frequence", 2000.0f, 12000.0f, 1.0f, 6000.0f }, // Hz
    { "plage", 0.0f, 20.0f, 0.1f, 8.0f },          // dB
    { "mode", 0.0f, 1.0f, 1.0f, 0.0f },            // choice index: 0 Split, 1 Wide
    { "ecoute", 0.0f, 1.0f, 1.0f, 0.0f },          // Listen: 0 off, 1 on
    { "sortie", -12.0f, 12.0f, 0.1f, 0.0f },       // dB
    { "mix", 0.0f, 100.0f, 1.0f, 100.0f },         // percent
} };

inline constexpr const Plage& seuil = table[0];
inline constexpr const Plage& frequence = table[1];
inline constexpr const Plage& plage = table[2];
inline constexpr const Plage& mode = table[3];
inline constexpr const Plage& ecoute = table[4];
inline constexpr const Plage& sortie = table[5];
inline constexpr const Plage& mix = table[6];

constexpr std::size_t nombre = table.size();
} // namespace plages
