#include "processor/EtatSauve.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace etatSauve
{
namespace
{
const juce::Identifier idPropriete ("id");
const juce::Identifier valeurPropriete ("value");

// "VC2!", the framework's tag for XML-in-binary blocks.
constexpr juce::uint32 magie = 0x21324356;

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF), up to the
// first zero byte. The framework's decoder trusts its input and can step past the end
// of a truncated multi-byte sequence, so a corrupt block is refused before it gets there.
bool estUtf8Valide (const juce::uint8* octets, int taille) noexcept
{
    int i = 0;
    while (i < taille && octets[i] != 0)
    {
        const auto tete = octets[i];
        int suite = 0;
        juce::uint32 minimum = 0;
        juce::uint32 point = 0;
        if (tete < 0x80)
        {
            ++i;
            continue;
        }
        if ((tete & 0xe0) == 0xc0)
        {
            suite = 1;
            minimum = 0x80;
            point = tete & 0x1fu;
        }
        else if ((tete & 0xf0) == 0xe0)
        {
            suite = 2;
            minimum = 0x800;
            point = tete & 0x0fu;
        }
        else if ((tete & 0xf8) == 0xf0)
        {
            suite = 3;
            minimum = 0x10000;
            point = tete & 0x07u;
        }
        else
        {
            return false;
        }

        if (suite > taille - i - 1)
            return false;
        for (int k = 1; k <= suite; ++k)
        {
            const auto o = octets[i + k];
            if ((o & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (o & 0x3fu);
        }
        if (point < minimum || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += suite + 1;
    }
    return true;
}

// Header checks of the framework's reader (size over 8, magic, positive length), then
// the XML text of min(length, size - 8) bytes.
std::unique_ptr<juce::XmlElement> lireXml (const void* donnees, int taille)
{
    if (donnees == nullptr || taille <= 8)
        return nullptr;
    const auto* octets = static_cast<const juce::uint8*> (donnees);
    if (juce::ByteOrder::littleEndianInt (octets) != magie)
        return nullptr;

    // A length with its top bit set reads as negative and is refused with zero.
    const auto longueur = static_cast<int> (juce::ByteOrder::littleEndianInt (octets + 4));
    if (longueur <= 0)
        return nullptr;

    const auto n = std::min (longueur, taille - 8);
    if (! estUtf8Valide (octets + 8, n))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (octets + 8), n));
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
// plain decimal number, or not finite. Parsed with the framework's own reader (which
// ignores the C locale), so what is checked is what the parameter would get.
std::optional<double> lireValeur (const juce::var& valeur)
{
    double nombre = 0.0;
    if (valeur.isDouble() || valeur.isInt() || valeur.isInt64() || valeur.isBool())
    {
        nombre = static_cast<double> (valeur);
    }
    else if (valeur.isString())
    {
        const auto texte = valeur.toString().trim();
        if (! estNombreDecimal (texte.getCharPointer()))
            return std::nullopt;
        nombre = texte.getDoubleValue();
    }
    else
    {
        return std::nullopt;
    }
    if (! std::isfinite (nombre))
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
            if (enfant.getProperty (idPropriete).toString() != rp->paramID)
                continue;
            trouve = true;
            const auto lue = lireValeur (enfant.getProperty (valeurPropriete));
            const auto valeur = lue.has_value()
                                    ? juce::jlimit (static_cast<double> (plage.start), static_cast<double> (plage.end), *lue)
                                    : defaut;
            enfant.setProperty (valeurPropriete, valeur, nullptr);
        }

        if (! trouve)
        {
            juce::ValueTree enfant ("PARAM");
            enfant.setProperty (idPropriete, rp->paramID, nullptr);
            enfant.setProperty (valeurPropriete, defaut, nullptr);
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
    // Exactly "SIBILOR": the framework's tag test ignores case, and a "sibilor" root
    // would become the tree's type and be saved back under that name.
    const auto xml = lireXml (donnees, taille);
    if (xml == nullptr || xml->getTagName() != arbre.state.getType().toString())
        return;

    auto etat = juce::ValueTree::fromXml (*xml);
    if (! etat.isValid())
        return;
    assainir (arbre, etat);
    arbre.replaceState (etat);
}
} // namespace etatSauve
