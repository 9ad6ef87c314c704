/*
 * Names the LV2 state property and checks its text in one forward pass: a bounded decimal size, a
 * dot, then exactly as many characters as that size calls for.
 */
#include "processor/ChaineEtatLv2.h"

#include "processor/LecteurEtat.h"

#include <algorithm>
#include <cstring>

namespace chaineEtatLv2
{
namespace
{
// MemoryBlock::toBase64Encoding's alphabet (not RFC 4648's: '.' is zero, no padding).
bool estBase64 (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
}

bool estChiffre (char c) noexcept { return c >= '0' && c <= '9'; }
} // namespace

std::string cle()
{
    return std::string (JucePlugin_LV2URI) + ":StateString";
}

bool valide (const char* texte, std::size_t taille) noexcept
{
    if (texte == nullptr)
        return false;
    const auto* const fin = std::find (texte, texte + taille, '\0');

    const auto* p = texte;
    // A zero is refused only when another digit follows: "07." fails, while "0." passes with
    // nothing after the dot.
    if (p == fin || ! estChiffre (*p) || (*p == '0' && p + 1 != fin && estChiffre (p[1])))
        return false;
    std::size_t octets = 0;
    for (; p != fin && estChiffre (*p); ++p)
    {
        // Stops before the decimal can overflow, however many digits follow.
        octets = octets * 10 + static_cast<std::size_t> (*p - '0');
        if (octets > LecteurEtat::tailleMaximale)
            return false;
    }
    if (p == fin || *p != '.')
        return false;
    ++p;

    const auto caracteres = static_cast<std::size_t> (fin - p);
    // Adding 5 makes the integer division round up: 4 bytes give 37 / 6 = 6 characters, so "4."
    // must be followed by exactly six.
    return caracteres == (octets * 8 + 5) / 6 && std::all_of (p, fin, estBase64);
}
} // namespace chaineEtatLv2
