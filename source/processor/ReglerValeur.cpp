#include "processor/ReglerValeur.h"

#include <cmath>

void reglerValeur (juce::RangedAudioParameter& parametre, float valeur)
{
    if (! std::isfinite (valeur))
        return;
    const auto& plage = parametre.getNormalisableRange();
    const auto borne = juce::jlimit (plage.start, plage.end, valeur);
    parametre.beginChangeGesture();
    parametre.setValueNotifyingHost (plage.convertTo0to1 (plage.snapToLegalValue (borne)));
    parametre.endChangeGesture();
}
