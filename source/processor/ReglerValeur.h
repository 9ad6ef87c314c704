#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Sets a parameter to a plain value (in its unit) as a user edit would: clamped to its
// range, snapped by its own rounding, in one host gesture. Non-finite values are
// ignored. Auto's proposals and the tool's flags both go through here.
void reglerValeur (juce::RangedAudioParameter& parametre, float valeur);
