#include "Parametres.h"

#include <cmath>

namespace parametres
{
namespace
{
const plages::Plage& ligne (int index)
{
    return plages::table[static_cast<size_t> (index)];
}

juce::ParameterID id (int index)
{
    return { ligne (index).id, 1 };
}

std::unique_ptr<juce::AudioParameterFloat> flottant (int index, const juce::String& nom, const juce::String& unite,
                                                     juce::String (*texte) (float), float inclinaison = 1.0f)
{
    const auto& l = ligne (index);
    auto attributs = juce::AudioParameterFloatAttributes()
                         .withLabel (unite)
                         .withStringFromValueFunction ([texte] (float v, int) { return texte (v); });
    return std::make_unique<juce::AudioParameterFloat> (id (index), nom,
                                                        juce::NormalisableRange<float> { l.min, l.max, l.pas, inclinaison },
                                                        l.defaut, attributs);
}

// Frequency is skewed so that the middle of the host's slider is the geometric centre
// of its range. Computed in single precision: 0.55979.
float inclinaisonFrequence()
{
    const auto& f = plages::frequence;
    const auto centre = std::sqrt (f.min * f.max);
    return std::log (0.5f) / std::log ((centre - f.min) / (f.max - f.min));
}

// To the parameter's step (a tenth or a unit), halves away from zero, in single precision.
float auPas (float v, const plages::Plage& l)
{
    return std::round (v / l.pas) * l.pas;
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
    disposition.add (flottant (0, "Threshold", "dB", texteSigne));
    disposition.add (flottant (1, "Frequency", "Hz", texteEntier, inclinaisonFrequence()));
    disposition.add (flottant (2, "Range", "dB", texteUneDecimale));
    disposition.add (std::make_unique<juce::AudioParameterChoice> (id (3), "Mode", juce::StringArray { "Split", "Wide" },
                                                                   static_cast<int> (plages::mode.defaut)));
    disposition.add (std::make_unique<juce::AudioParameterBool> (id (4), "Listen", plages::ecoute.defaut > 0.5f));
    disposition.add (flottant (5, "Output", "dB", texteSigne));
    disposition.add (flottant (6, "Mix", "%", texteEntier));
    return disposition;
}

Reglages arrondir (const std::array<float, nombre>& brutes) noexcept
{
    Reglages r;
    r.seuil = auPas (brutes[0], plages::seuil);
    r.frequence = auPas (brutes[1], plages::frequence);
    r.plage = auPas (brutes[2], plages::plage);
    // Ties to even (the default rounding mode), then clamped to the two modes; NaN is Split.
    const auto mode = std::nearbyint (brutes[3]);
    r.mode = mode >= 1.0f ? 1 : 0;
    r.ecoute = brutes[4] > 0.5f;
    r.sortie = auPas (brutes[5], plages::sortie);
    r.mix = auPas (brutes[6], plages::mix);
    return r;
}
} // namespace parametres
