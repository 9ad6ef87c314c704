#pragma once

#include "FormatAudio.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

namespace fichiersAudio
{
// Room for the coding history of a WAV's broadcast extension (bext): a few lines in
// practice; libsndfile takes at most a little under 16 KiB.
constexpr int tailleHistorique = 8192;

// The metadata a render carries over to its output: only what libsndfile reads
// with its own bounds checks and what stays true of the rendered file. Chunks it
// does not decode (iXML, axml, cue, LIST/adtl) are not copied.
struct Metadonnees
{
    std::vector<std::pair<int, std::string>> textes; // libsndfile's SF_STR_* id and the text
    // libsndfile's SF_BROADCAST_INFO_VAR (tailleHistorique) as bytes; empty when the
    // file has none.
    std::vector<char> diffusion;
};

// Reads a WAV, AIFF or FLAC file through libsndfile, with the checks libsndfile
// leaves to its callers: the file is of the format its name says, it holds the
// length its header announces, a FLAC stream decodes whole to its MD5.
class Lecture
{
public:
    // Opens `fichier` as the format of its extension. On failure `ouverte()` is false
    // and `erreur()` says why in French.
    explicit Lecture (const juce::File& fichier);
    Lecture (const juce::File& fichier, Format format);
    ~Lecture();

    Lecture (const Lecture&) = delete;
    Lecture& operator= (const Lecture&) = delete;

    bool ouverte() const noexcept { return son != nullptr; }
    const juce::String& erreur() const noexcept { return message; }

    Format format() const noexcept { return sorte; }
    int canaux() const noexcept { return info.channels; }
    double frequence() const noexcept { return info.samplerate; }
    juce::int64 longueur() const noexcept { return trames; }
    // The depth a copy keeps by default: the stored depth for PCM (a 12-bit WAV in
    // 16-bit words is 16), 32 for float, 64 for double. Other encodings are refused.
    int bits() const noexcept { return profondeur; }
    const Metadonnees& metadonnees() const noexcept { return meta; }

    // Reads `n` frames from frame `debut` into `destination` (channels as the file),
    // samples as the framework's readers give them: PCM scaled by 2^-(bits-1), float
    // as stored. False, with `erreur()` set, when the file ends before the length
    // its header announces or cannot be read.
    bool lire (juce::AudioBuffer<float>& destination, juce::int64 debut, int n);

    // libsndfile's reads of the open file, at a position of their own; public for
    // its callbacks.
    struct Source
    {
        int descripteur = -1;
        juce::int64 position = 0;
        bool bw64 = false; // shown to libsndfile as RF64, the same layout under EBU's name
    };

private:
    void ouvrir();
    void refuser (const juce::String& raison);
    void lireMetadonnees();

    juce::File fichier;
    Format sorte;
    juce::String nomAffiche;
    int descripteur = -1;
    Source source;
    SNDFILE* son = nullptr;
    SF_INFO info {};
    int profondeur = 0;
    juce::int64 trames = 0;
    juce::int64 position = 0;
    std::vector<float> entrelaces;
    Metadonnees meta;
    juce::String message;
};
} // namespace fichiersAudio
