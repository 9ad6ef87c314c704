#include "processor/Parametres.h"

#include <cmath>

namespace parametres
{
namespace
{
juce::ParameterID id (const plages::Plage& ligne)
{
    return { ligne.id, 1 };
}

std::unique_ptr<juce::RangedAudioParameter> flottant (const plages::Plage& l, const juce::String& nom, const juce::String& unite,
                                                      juce::String (*texte) (float), float inclinaison = 1.0f)
{
    auto attributs = juce::AudioParameterFloatAttributes()
                         .withLabel (unite)
                         .withStringFromValueFunction ([texte] (float v, int) { return texte (v); });
    return std::make_unique<juce::AudioParameterFloat> (id (l), nom,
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
    // Each parameter goes to its row's place: the table alone gives the host's order.
    std::array<std::unique_ptr<juce::RangedAudioParameter>, nombre> ordre;
    const auto placer = [&ordre] (const plages::Plage& ligne, std::unique_ptr<juce::RangedAudioParameter> p)
    { ordre[indice (ligne)] = std::move (p); };
    placer (plages::seuil, flottant (plages::seuil, "Threshold", "dB", texteSigne));
    placer (plages::frequence, flottant (plages::frequence, "Frequency", "Hz", texteEntier, inclinaisonFrequence()));
    placer (plages::plage, flottant (plages::plage, "Range", "dB", texteUneDecimale));
    placer (plages::mode, std::make_unique<juce::AudioParameterChoice> (id (plages::mode), "Mode", juce::StringArray { "Split", "Wide" },
                                                                        static_cast<int> (plages::mode.defaut)));
    placer (plages::ecoute, std::make_unique<juce::AudioParameterBool> (id (plages::ecoute), "Listen", plages::ecoute.defaut > 0.5f));
    placer (plages::sortie, flottant (plages::sortie, "Output", "dB", texteSigne));
    placer (plages::mix, flottant (plages::mix, "Mix", "%", texteEntier));

    juce::AudioProcessorValueTreeState::ParameterLayout disposition;
    for (auto& p : ordre)
        disposition.add (std::move (p));
    return disposition;
}

Reglages arrondir (const std::array<float, nombre>& brutes) noexcept
{
    const auto brute = [&brutes] (const plages::Plage& ligne) { return brutes[indice (ligne)]; };
    Reglages r;
    r.seuil = auPas (brute (plages::seuil), plages::seuil);
    r.frequence = auPas (brute (plages::frequence), plages::frequence);
    r.plage = auPas (brute (plages::plage), plages::plage);
    // Ties to even (the default rounding mode), then clamped to the two modes; NaN is Split.
    const auto mode = std::nearbyint (brute (plages::mode));
    r.mode = mode >= 1.0f ? 1 : 0;
    r.ecoute = brute (plages::ecoute) > 0.5f;
    r.sortie = auPas (brute (plages::sortie), plages::sortie);
    r.mix = auPas (brute (plages::mix), plages::mix);
    return r;
}
} // namespace parametres
