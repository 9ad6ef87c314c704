#pragma once

#include "dsp/Reglages.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace parametres
{
constexpr int nombre = 7;

// Parameter IDs in the host's order; index i is row i of valeursBrutes.
inline const std::array<const char*, nombre> identifiants {
    "seuil", "frequence", "plage", "mode", "ecoute", "sortie", "mix"
};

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
