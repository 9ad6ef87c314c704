/*
 * Converts between plain and normalised parameter values and passes changes to the host. Plain
 * writes end in reglerNormalise, which alone opens and closes the gesture; lireValeur reads
 * through valeurBrute, so both directions snap to the range's legal values.
 */
#include "parametres/ReglerValeur.h"

#include <cmath>

void reglerValeur (juce::RangedAudioParameter& parametre, float valeur)
{
    // Tested first because jlimit's comparisons are false for NaN and would let it through.
    if (std::isnan (valeur))
        return;
    const auto& plage = parametre.getNormalisableRange();
    // Clamping before the conversion turns an infinity into a range end: in 0 to 10, +infinity
    // becomes 10.
    const auto borne = juce::jlimit (plage.start, plage.end, valeur);
    reglerNormalise (parametre, plage.convertTo0to1 (plage.snapToLegalValue (borne)));
}

void reglerValeurs (juce::AudioProcessorValueTreeState& arbre, const std::vector<std::pair<juce::String, float>>& valeurs)
{
    for (const auto& [id, valeur] : valeurs)
        if (auto* parametre = arbre.getParameter (id))
            reglerValeur (*parametre, valeur);
}

void reglerNormalise (juce::RangedAudioParameter& parametre, float normalise)
{
    if (std::isnan (normalise))
        return;
    parametre.beginChangeGesture();
    parametre.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalise));
    parametre.endChangeGesture();
}

float valeurBrute (const juce::RangedAudioParameter& parametre, float normalise)
{
    const auto& plage = parametre.getNormalisableRange();
    return plage.snapToLegalValue (plage.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalise)));
}

float lireValeur (const juce::RangedAudioParameter& parametre)
{
    return valeurBrute (parametre, parametre.getValue());
}
