/*
 * Ties each format to its file extensions, its display name and its bit depths. One table serves
 * both the lookup by file name and the list shown in messages, so an extension added there reaches
 * both.
 */
#include "FormatAudio.h"

namespace fichiersAudio
{
namespace
{
struct Extension
{
    const char* texte;
    Format format;
};

constexpr Extension extensions[] = {
    { ".wav", Format::wav },
    { ".aif", Format::aiff },
    { ".aiff", Format::aiff },
    { ".flac", Format::flac },
};
} // namespace

std::optional<Format> formatDuNom (const juce::File& fichier)
{
    // Lower-cased because the table is in lower case: "PRISE.WAV" matches ".wav".
    const auto extension = fichier.getFileExtension().toLowerCase();
    for (const auto& e : extensions)
        if (extension == e.texte)
            return e.format;
    return std::nullopt;
}

juce::String nom (Format format)
{
    switch (format)
    {
        case Format::wav: return "WAV";
        case Format::aiff: return "AIFF";
        case Format::flac: return "FLAC";
    }
    return {};
}

juce::String extensionsAcceptees()
{
    juce::StringArray textes;
    for (const auto& e : extensions)
        textes.add (e.texte);
    // The last extension is taken off the list so that "ou" can precede it instead of a comma.
    const auto dernier = textes[textes.size() - 1];
    textes.remove (textes.size() - 1);
    return textes.joinIntoString (", ") + " ou " + dernier;
}

juce::Array<int> profondeurs (Format format)
{
    switch (format)
    {
        case Format::wav: return { 8, 16, 24, 32 };
        case Format::aiff: return { 8, 16, 24 };
        case Format::flac: return { 16, 24 };
    }
    return {};
}
} // namespace fichiersAudio
