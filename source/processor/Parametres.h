#pragma once

#include "dsp/Plages.h"
#include "dsp/Reglages.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace parametres
{
constexpr int nombre = static_cast<int> (plages::nombre);

// A row's place in the table, which is the parameter's place in the host's order.
constexpr size_t indice (const plages::Plage& ligne) noexcept
{
    return static_cast<size_t> (&ligne - plages::table.data());
}

// Parameter IDs in the host's order; index i is row i of valeursBrutes.
inline constexpr std::array<const char*, nombre> identifiants = []
{
    std::array<const char*, nombre> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = plages::table[i].id;
    return ids;
}();

// The seven parameters, in host order. Called once by the processor's constructor.
juce::AudioProcessorValueTreeState::ParameterLayout creerDisposition();

// The snapshot rounding shared by the audio path and the editor, so that what is
// shown and what is processed agree. `brutes` are the raw values in ID order.
Reglages arrondir (const std::array<float, nombre>& brutes) noexcept;

// Value texts shown by the host.
juce::String texteSigne (float valeur);
juce::String texteUneDecimale (float valeur);
juce::String texteEntier (float valeur);
} // namespace parametres
