#pragma once

// Placeholder until the analysis lands.
#include "autoreglage/Resultat.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::autoreglage
{
inline Resultat analyserCapture (const juce::AudioBuffer<float>&, double)
{
    return { {}, {}, "le calcul a échoué" };
}
} // namespace velmora::autoreglage
