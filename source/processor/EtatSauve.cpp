#include "processor/EtatSauve.h"

#include "processor/LecteurEtat.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace etatSauve
{
namespace
{
// "VC2!", the framework's tag for XML-in-binary blocks.
constexpr juce::uint32 magie = 0x21324356;

// The XML text of a block, after the framework's header checks (size over 8, magic,
// positive length): min(length, size - 8) bytes.
std::optional<std::string_view> texteDuBloc (const void* donnees, int taille)
{
    if (donnees == nullptr || taille <= 8)
        return std::nullopt;
    const auto* octets = static_cast<const juce::uint8*> (donnees);
    if (juce::ByteOrder::littleEndianInt (octets) != magie)
        return std::nullopt;

    // A length with its top bit set reads as negative and is refused with zero.
    const auto longueur = static_cast<int> (juce::ByteOrder::littleEndianInt (octets + 4));
    if (longueur <= 0)
        return std::nullopt;

    const auto n = std::min (longueur, taille - 8);
    return std::string_view (reinterpret_cast<const char*> (octets + 8), static_cast<size_t> (n));
}

bool estNombreDecimal (juce::String::CharPointerType t) noexcept
{
    if (*t == '+' || *t == '-')
        ++t;
    int chiffres = 0;
    while (t.isDigit())
    {
        ++t;
        ++chiffres;
    }
    if (*t == '.')
    {
        ++t;
        while (t.isDigit())
        {
            ++t;
            ++chiffres;
        }
    }
    if (chiffres == 0)
        return false;
    if (*t == 'e' || *t == 'E')
    {
        ++t;
        if (*t == '+' || *t == '-')
            ++t;
        if (! t.isDigit())
            return false;
        while (t.isDigit())
            ++t;
    }
    return t.isEmpty();
}

// The saved "value" as a number the audio may use, or nothing when it is absent, not a
// plain decimal number, or outside what a double holds (an exponent of 4294967297 is
// out of range, not 1; 1e999 is not infinity). Read independently of the C locale.
std::optional<double> lireValeur (const juce::var& valeur)
{
    if (! valeur.isString())
        return std::nullopt;
    const auto texte = valeur.toString().trim();
    if (! estNombreDecimal (texte.getCharPointer()))
        return std::nullopt;

    // The grammar above leaves only ASCII; from_chars takes no leading '+'.
    auto chiffres = texte.toStdString();
    if (chiffres.front() == '+')
        chiffres.erase (0, 1);
    double nombre = 0.0;
    const auto fin = chiffres.data() + chiffres.size();
    const auto [arret, erreur] = std::from_chars (chiffres.data(), fin, nombre);
    if (erreur != std::errc() || arret != fin || ! std::isfinite (nombre))
        return std::nullopt;
    return nombre;
}

// Gives every parameter a usable value before the framework reconnects them: the
// saved one, clamped to its range, or its default where the saved one is missing,
// unparsable or not finite. The framework alone would keep a parameter's current value
// when its child is missing, and would hand a "nan" text on to the audio.
void assainir (juce::AudioProcessorValueTreeState& arbre, juce::ValueTree& etat)
{
    for (auto* p : arbre.processor.getParameters())
    {
        auto* rp = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (rp == nullptr)
            continue;
        const auto& plage = rp->getNormalisableRange();
        const auto defaut = static_cast<double> (rp->convertFrom0to1 (rp->getDefaultValue()));

        // The framework connects every child whose "id" matches, the last one winning,
        // so every such child is mended.
        auto trouve = false;
        for (auto enfant : etat)
        {
            if (enfant.getProperty (LecteurEtat::idPropriete).toString() != rp->paramID)
                continue;
            trouve = true;
            const auto lue = lireValeur (enfant.getProperty (LecteurEtat::valeurPropriete));
            const auto valeur = lue.has_value()
                                    ? juce::jlimit (static_cast<double> (plage.start), static_cast<double> (plage.end), *lue)
                                    : defaut;
            enfant.setProperty (LecteurEtat::valeurPropriete, valeur, nullptr);
        }

        if (! trouve)
        {
            juce::ValueTree enfant (LecteurEtat::typeEnfant);
            enfant.setProperty (LecteurEtat::idPropriete, rp->paramID, nullptr);
            enfant.setProperty (LecteurEtat::valeurPropriete, defaut, nullptr);
            etat.appendChild (enfant, nullptr);
        }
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
    const auto texte = texteDuBloc (donnees, taille);
    if (! texte.has_value())
        return;
    auto etat = LecteurEtat::lire (texte->data(), texte->size(), arbre.state.getType());
    if (! etat.isValid())
        return;
    assainir (arbre, etat);
    arbre.replaceState (etat);
}
} // namespace etatSauve
