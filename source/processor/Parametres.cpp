#include "Parametres.h"

#include <cmath>

namespace parametres
{
namespace
{
juce::ParameterID id (int index)
{
    return { identifiants[static_cast<size_t> (index)], 1 };
}

std::unique_ptr<juce::AudioParameterFloat> flottant (int index, const juce::String& nom,
                                                     juce::NormalisableRange<float> plage, float defaut,
                                                     const juce::String& unite,
                                                     juce::String (*texte) (float))
{
    auto attributs = juce::AudioParameterFloatAttributes()
                         .withLabel (unite)
                         .withStringFromValueFunction ([texte] (float v, int) { return texte (v); });
    return std::make_unique<juce::AudioParameterFloat> (id (index), nom, plage, defaut, attributs);
}

// Frequency is skewed so that the middle of the host's slider is the geometric centre
// of 2 to 12 kHz. Computed in single precision: 0.55979.
float inclinaisonFrequence()
{
    const auto centre = std::sqrt (2000.0f * 12000.0f);
    return std::log (0.5f) / std::log ((centre - 2000.0f) / 10000.0f);
}

// Tenths, halves away from zero, in single precision.
float auDixieme (float v)
{
    return std::round (v / 0.1f) * 0.1f;
}
} // namespace

juce::String texteSigne (float valeur)
{
    return (valeur > 0.04f ? "+" : "") + juce::String (valeur, 1);
}

juce::String texteUneDecimale (float valeur)
{
    return juce::String (valeur, 1);
}

juce::String texteEntier (float valeur)
{
    return juce::String (juce::roundToInt (valeur));
}

juce::AudioProcessorValueTreeState::ParameterLayout creerDisposition()
{
    juce::AudioProcessorValueTreeState::ParameterLayout disposition;
    disposition.add (flottant (0, "Threshold", { -50.0f, 0.0f, 0.1f }, -20.0f, "dB", texteSigne));
    disposition.add (flottant (1, "Frequency", { 2000.0f, 12000.0f, 1.0f, inclinaisonFrequence() }, 6000.0f, "Hz", texteEntier));
    disposition.add (flottant (2, "Range", { 0.0f, 20.0f, 0.1f }, 8.0f, "dB", texteUneDecimale));
    disposition.add (std::make_unique<juce::AudioParameterChoice> (id (3), "Mode", juce::StringArray { "Split", "Wide" }, 0));
    disposition.add (std::make_unique<juce::AudioParameterBool> (id (4), "Listen", false));
    disposition.add (flottant (5, "Output", { -12.0f, 12.0f, 0.1f }, 0.0f, "dB", texteSigne));
    disposition.add (flottant (6, "Mix", { 0.0f, 100.0f, 1.0f }, 100.0f, "%", texteEntier));
    return disposition;
}

Reglages arrondir (const std::array<float, nombre>& brutes) noexcept
{
    Reglages r;
    r.seuil = auDixieme (brutes[0]);
    r.frequence = std::round (brutes[1]);
    r.plage = auDixieme (brutes[2]);
    // Ties to even (the default rounding mode), then clamped to the two modes; NaN is Split.
    const auto mode = std::nearbyint (brutes[3]);
    r.mode = mode >= 1.0f ? 1 : 0;
    r.ecoute = brutes[4] > 0.5f;
    r.sortie = auDixieme (brutes[5]);
    r.mix = std::round (brutes[6]);
    return r;
}
} // namespace parametres
