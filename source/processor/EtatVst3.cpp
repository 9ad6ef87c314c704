/*
 * Judges a VST3 component state from its end backwards: the marker, the tree size stored just
 * before it, then the tree itself. No tree is parsed here; the bytes found are compared with the
 * two trees that arbreEcrit serialises, so anything else of a plausible size is still refused.
 */
#include "processor/EtatVst3.h"

#include "processor/LecteurEtat.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstring>

namespace etatVst3
{
namespace
{
constexpr char marque[] = "JUCEPrivateData";
constexpr std::size_t longueurMarque = sizeof (marque) - 1;

// The trailer around the tree: eight zero bytes before it, its size after it.
constexpr std::size_t avantArbre = sizeof (std::uint64_t);
// The marker counts without its final zero: 8 + 15 = 23 bytes.
constexpr std::size_t apresArbre = sizeof (std::uint64_t) + longueurMarque;

// The private tree as the wrapper writes it, for either bypass state.
juce::MemoryBlock arbreEcrit (bool contourne)
{
    juce::ValueTree arbre (marque);
    arbre.setProperty ("Bypass", contourne, nullptr);
    juce::MemoryOutputStream sortie;
    arbre.writeToStream (sortie);
    return sortie.getMemoryBlock();
}

bool estArbreEcrit (const char* debut, std::size_t taille)
{
    // Serialised once, on the first call, then reused.
    static const juce::MemoryBlock formes[] { arbreEcrit (false), arbreEcrit (true) };
    if (taille == 0)
        return true;
    for (const auto& forme : formes)
        if (forme.getSize() == taille && std::memcmp (forme.getData(), debut, taille) == 0)
            return true;
    return false;
}
} // namespace

const std::size_t tailleMaximale = LecteurEtat::tailleMaximale + 1024;

bool lisible (const void* donnees, std::size_t taille)
{
    if (donnees == nullptr || taille > tailleMaximale)
        return false;
    const auto* octets = static_cast<const char*> (donnees);
    if (taille < apresArbre || std::memcmp (octets + taille - longueurMarque, marque, longueurMarque) != 0)
        return true;

    std::uint64_t tailleArbre = 0;
    std::memcpy (&tailleArbre, octets + taille - apresArbre, sizeof (tailleArbre));
    tailleArbre = juce::ByteOrder::swapIfBigEndian (tailleArbre);
    // The first test keeps the subtraction in the second from wrapping, since sizes are unsigned:
    // 23 + 8 = 31 bytes are the least. A 100-byte block leaves at most 69 for the tree.
    if (taille < apresArbre + avantArbre || tailleArbre > taille - apresArbre - avantArbre)
        return false;
    const auto debutArbre = taille - apresArbre - static_cast<std::size_t> (tailleArbre);
    return estArbreEcrit (octets + debutArbre, static_cast<std::size_t> (tailleArbre));
}
} // namespace etatVst3
