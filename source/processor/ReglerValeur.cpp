/*
 * Applies a plain or normalised value to a parameter as one host gesture, the plain form being
 * converted and passed to the normalised one.
 */
#include "processor/ReglerValeur.h"

#include <cmath>

void reglerValeur (juce::RangedAudioParameter& parametre, float valeur)
{
    // Every comparison with NaN is false, so the clamp below would let it through.
    if (std::isnan (valeur))
        return;
    const auto& plage = parametre.getNormalisableRange();
    const auto borne = juce::jlimit (plage.start, plage.end, valeur);
    reglerNormalise (parametre, plage.convertTo0to1 (plage.snapToLegalValue (borne)));
}

void reglerNormalise (juce::RangedAudioParameter& parametre, float normalise)
{
    if (std::isnan (normalise))
        return;
    parametre.beginChangeGesture();
    parametre.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalise));
    parametre.endChangeGesture();
}
