#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The audio formats of `sibilor render`, chosen by file extension. Everything the
// tool knows of a format (its name, its extensions, the depths it is written in)
// lives here.
namespace fichiersAudio
{
enum class Format
{
    wav,
    aiff,
    flac
};

// The format the extension of `fichier` asks for; nothing for any other extension.
std::optional<Format> formatDuNom (const juce::File& fichier);

// "WAV", "AIFF", "FLAC": the name used in messages and in the summary.
juce::String nom (Format format);

// ".wav, .aif, .aiff ou .flac", for messages.
juce::String extensionsAcceptees();

// The bit depths `format` is written in, smallest first. 32 bits in WAV is float.
juce::Array<int> profondeurs (Format format);
} // namespace fichiersAudio
