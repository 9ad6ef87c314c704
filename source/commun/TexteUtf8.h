#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// JUCE reads a plain `const char*` as 8-bit text, which would mangle the « », é and
// U+2212 minus of our French texts: every non-ASCII literal goes through these.
namespace velmora
{
inline juce::String utf8 (const char* texte)
{
    return juce::String (juce::CharPointer_UTF8 (texte));
}
} // namespace velmora

inline juce::String operator""_u8 (const char* texte, std::size_t taille)
{
    return juce::String::fromUTF8 (texte, static_cast<int> (taille));
}
