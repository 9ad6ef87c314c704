#include "processor/EtatSauve.h"

#include <cmath>

namespace etatSauve
{
namespace
{
const juce::Identifier idPropriete ("id");
const juce::Identifier valeurPropriete ("value");

// A "value" the audio may use: a whole finite number, nothing else.
bool estValeurSaine (const juce::var& valeur)
{
    if (valeur.isVoid())
        return false;
    if (valeur.isDouble() || valeur.isInt() || valeur.isInt64())
        return std::isfinite (static_cast<double> (valeur));

    const auto texte = valeur.toString().trim();
    if (texte.isEmpty())
        return false;
    const auto utf8 = texte.toStdString();
    char* fin = nullptr;
    const auto nombre = std::strtod (utf8.c_str(), &fin);
    return fin == utf8.c_str() + utf8.size() && std::isfinite (nombre);
}

juce::ValueTree enfantPour (juce::ValueTree& etat, const juce::String& id)
{
    return etat.getChildWithProperty (idPropriete, id);
}

// Gives every parameter a child with a usable value: its default where the saved one
// is missing or not a finite number.
void completer (juce::AudioProcessorValueTreeState& arbre, juce::ValueTree& etat)
{
    for (auto* p : arbre.processor.getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (rp == nullptr)
            continue;
        const auto defaut = rp->convertFrom0to1 (rp->getDefaultValue());
        auto enfant = enfantPour (etat, rp->paramID);
        if (! enfant.isValid())
        {
            enfant = juce::ValueTree ("PARAM");
            enfant.setProperty (idPropriete, rp->paramID, nullptr);
            etat.appendChild (enfant, nullptr);
        }
        if (! estValeurSaine (enfant.getProperty (valeurPropriete)))
            enfant.setProperty (valeurPropriete, defaut, nullptr);
    }
}
} // namespace

void ecrire (juce::AudioProcessorValueTreeState& arbre, juce::MemoryBlock& destination)
{
    const auto copie = arbre.copyState();
    if (const auto xml = copie.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

void restaurer (juce::AudioProcessorValueTreeState& arbre, const void* donnees, int taille)
{
    if (donnees == nullptr || taille <= 8)
        return;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (donnees, taille);
    if (xml == nullptr || ! xml->hasTagName (arbre.state.getType()))
        return;

    auto etat = juce::ValueTree::fromXml (*xml);
    if (! etat.isValid())
        return;
    completer (arbre, etat);
    arbre.replaceState (etat);
}
} // namespace etatSauve
