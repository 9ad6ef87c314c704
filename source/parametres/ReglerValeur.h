#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

// The one way a change that is not the host's reaches a parameter: a single host
// gesture, as a user edit would be. NaN is ignored; any other value out of range,
// infinities included, is clamped.

// A plain value (in the parameter's unit), clamped to its range and snapped by its own
// rounding. Auto's proposals, the link's "brut" and the tool's flags go through here.
void reglerValeur (juce::RangedAudioParameter& parametre, float valeur);

// Each listed (ID, plain value) pair in order, through reglerValeur; unknown IDs are skipped.
void reglerValeurs (juce::AudioProcessorValueTreeState& arbre, const std::vector<std::pair<juce::String, float>>& valeurs);

// A normalised value (the host's 0 to 1), clamped to 0..1. The link's "valeur".
void reglerNormalise (juce::RangedAudioParameter& parametre, float normalise);

// The plain value of a normalised one, clamped to 0..1 and snapped to the range's step.
float valeurBrute (const juce::RangedAudioParameter& parametre, float normalise);

// The parameter's current plain value, as reglerValeur would have set it.
float lireValeur (const juce::RangedAudioParameter& parametre);
