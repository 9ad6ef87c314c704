/*
 * Turns message objects into JSON payload bytes and received bytes back into objects. Outgoing
 * objects are written as text and copied out as UTF-8, without the frame header. Incoming bytes
 * pass the size test, then the UTF-8 scan, then the JSON reader, and a refusal at any stage gives
 * the same void value.
 */
#include "reseau/Message.h"

#include "reseau/LecteurJson.h"

#include <vector>

namespace velmora::reseau::message
{
namespace
{
// Every property name of every message, both directions. A name outside this list is
// never turned into a juce::Identifier, so a peer cannot grow the framework's pool of names.
const std::vector<juce::Identifier>& nomsDuLien()
{
    // A property added to a message must be added here too, or the receiving end drops it.
    static const std::vector<juce::Identifier> noms {
        "type", "id", "plugin", "role", "version", "piste", "logiciel", "parametres", "nom",
        "valeur", "brut", "texte", "pas", "entree", "reduction", "reductionCrete", "sifflantes", "parametre",
    };
    return noms;
}
} // namespace

juce::var objet (std::initializer_list<std::pair<juce::Identifier, juce::var>> proprietes)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [nom, valeur] : proprietes)
        o->setProperty (nom, valeur);
    return juce::var (o);
}

juce::String texteJson (const juce::var& valeur)
{
    return juce::JSON::toString (valeur, true, 15);
}

juce::MemoryBlock encoder (const juce::var& message)
{
    const auto texte = texteJson (message);
    // The byte count leaves out the terminating zero, which estUtf8Valide would refuse at the
    // other end.
    return { texte.toRawUTF8(), texte.getNumBytesAsUTF8() };
}

juce::var decoder (const void* donnees, size_t taille)
{
    if (donnees == nullptr || taille == 0 || taille > tailleMaximale || ! estUtf8Valide (donnees, taille))
        return {};
    auto lu = LecteurJson (static_cast<const char*> (donnees), taille, nomsDuLien(), { profondeurMaximale, elementsMaximum }).lire();
    return lu.getDynamicObject() != nullptr ? lu : juce::var();
}

juce::var decoder (const juce::MemoryBlock& charge)
{
    return decoder (charge.getData(), charge.getSize());
}

juce::String type (const juce::var& message)
{
    return message.getProperty ("type", juce::var()).toString();
}

bool estUtf8Valide (const void* donnees, size_t taille) noexcept
{
    const auto* o = static_cast<const uint8_t*> (donnees);
    size_t i = 0;
    while (i < taille)
    {
        const auto c = o[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int suite = 0;
        uint32_t point = 0, minimum = 0;
        if ((c & 0xe0) == 0xc0)
            suite = 1, point = c & 0x1fu, minimum = 0x80;
        else if ((c & 0xf0) == 0xe0)
            suite = 2, point = c & 0x0fu, minimum = 0x800;
        else if ((c & 0xf8) == 0xf0)
            suite = 3, point = c & 0x07u, minimum = 0x10000;
        else
            return false;

        // The bytes left include the lead byte itself, hence `<=`: a three-byte sequence (suite =
        // 2) needs at least 3. The subtraction cannot wrap, since i < taille here.
        if (taille - i <= static_cast<size_t> (suite))
            return false;
        for (int k = 1; k <= suite; ++k)
        {
            const auto s = o[i + static_cast<size_t> (k)];
            if ((s & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (s & 0x3fu);
        }
        // `minimum` catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte
        // sequence must reach. E2 82 AC gives 0x20AC, above 0x800, and passes.
        if (point < minimum || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += static_cast<size_t> (suite) + 1;
    }
    return true;
}
} // namespace velmora::reseau::message
