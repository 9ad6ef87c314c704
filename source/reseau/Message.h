#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

// The link's wire format, shared by both ends: one JSON object per frame.
// A frame is the magic number and the payload length (both unsigned 32-bit
// little-endian) followed by the payload, UTF-8 JSON text without a final zero.
namespace velmora::reseau::message
{
inline constexpr uint32_t magique = 0x56454C4D;
inline constexpr size_t tailleEntete = 8;

// The longest real message, a "bonjour", is about 1 KiB. A peer announcing more than
// this is talking nonsense; the cap bounds what one frame may buffer and what reading
// it may cost on the message thread.
inline constexpr uint32_t tailleMaximale = 64u << 10;

// What a received message may hold. The deepest real one nests three levels (the
// "bonjour", its "parametres", a parameter object); the largest holds about a hundred
// values and names.
inline constexpr int profondeurMaximale = 16;
inline constexpr int elementsMaximum = 2048;

// An object with its properties in the given order (the order they are written in).
juce::var objet (std::initializer_list<std::pair<juce::Identifier, juce::var>> proprietes);

// JSON text on one line, at most 15 decimal places.
juce::String texteJson (const juce::var& valeur);

// Message object → payload bytes.
juce::MemoryBlock encoder (const juce::var& message);

// Payload bytes → object holding only the properties the link knows (every other name
// is dropped, at any depth); a void value when the bytes are not valid UTF-8, not one
// strict JSON object, or break a limit above.
juce::var decoder (const void* donnees, size_t taille);
juce::var decoder (const juce::MemoryBlock& charge);

// The "type" property as text; empty when missing or when the message is void.
juce::String type (const juce::var& message);

// Strict UTF-8 check: no overlong forms, surrogates, code points above U+10FFFF or zero bytes.
bool estUtf8Valide (const void* donnees, size_t taille) noexcept;
} // namespace velmora::reseau::message
