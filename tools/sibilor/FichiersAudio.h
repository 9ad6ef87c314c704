#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Reading and writing the audio files of `sibilor render`: WAV, AIFF and FLAC through
// JUCE's formats, with the checks JUCE's readers leave out (a truncated file reads
// as silence there; here it is an error).
namespace fichiersAudio
{
// The formats the tool reads and writes, by file extension.
juce::AudioFormatManager& formats();

class Lecture
{
public:
    // Opens `fichier`; on failure `erreur()` says why in French and `lecteur()` is null.
    explicit Lecture (const juce::File& fichier);
    ~Lecture();

    juce::AudioFormatReader* lecteur() const noexcept { return source.get(); }
    const juce::String& erreur() const noexcept { return message; }

    // Reads `n` samples from `debut` into `destination` (channels as the file).
    // False, with `erreur()` set, when the file ends before the length its header
    // announces or cannot be read.
    bool lire (juce::AudioBuffer<float>& destination, juce::int64 debut, int n);

private:
    class FluxSurveille;
    juce::File fichier;
    FluxSurveille* flux = nullptr; // owned by `source`
    bool estFlac = false;
    std::unique_ptr<juce::AudioFormatReader> source;
    juce::String message;
};

// The whole FLAC stream decodes without error to the length and MD5 its header
// announces. Empty when it does, else the reason.
juce::String verifierFlac (const juce::File& fichier);

// Both names lead to the same file on disk (links included).
bool memeFichier (const juce::File& a, const juce::File& b);
} // namespace fichiersAudio
