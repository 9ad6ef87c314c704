#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// A juce::String built from a UTF-8 literal. JUCE reads a plain `const char*` as
// 8-bit text, which would mangle « », é and the U+2212 minus of the tool's messages.
inline juce::String operator""_u8 (const char* texte, std::size_t taille)
{
    return juce::String::fromUTF8 (texte, static_cast<int> (taille));
}
