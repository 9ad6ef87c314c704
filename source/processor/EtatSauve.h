#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The saved state: the framework's XML-in-binary block ("VC2!", length = size - 9,
// one-line XML, a zero byte) holding the parameter tree, root "SIBILOR", one "PARAM"
// per parameter.
namespace etatSauve
{
void ecrire (juce::AudioProcessorValueTreeState& arbre, juce::MemoryBlock& destination);

// Restores from such a block. Anything malformed (short, wrong magic, zero or negative
// length, text that LecteurEtat refuses, another root) leaves the settings untouched.
// A parameter whose "PARAM" is missing, or whose "value" is absent, not a plain decimal
// number or out of a double's range, takes its default; a value outside its range is
// clamped.
void restaurer (juce::AudioProcessorValueTreeState& arbre, const void* donnees, int taille);
} // namespace etatSauve
