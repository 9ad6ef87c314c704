#pragma once

#include "FormatAudio.h"

#include <optional>

namespace fichiersAudio
{
// What a WAV or AIFF header announces of the file's length. libsndfile quietly
// shortens a length that runs past the end of the file to what is there; the tool
// wants to tell a cut file from a whole one, so it reads the announced length
// itself, walking the top-level chunks without looking inside any but COMM.
struct Annonce
{
    // AIFF: the frames COMM announces.
    std::optional<juce::int64> trames;

    // WAV: the bytes of samples the data chunk announces (an RF64 or BW64 file's
    // from its ds64 chunk); nothing when the header leaves it open (0 or 0xFFFFFFFF,
    // as recorders write while recording).
    // In frames by the frame size libsndfile reads, not the header's block align,
    // which damaged files get wrong.
    std::optional<juce::int64> octets;

    // More top-level chunks than any real audio file has: reading on would only
    // spend time on a crafted file.
    bool morcelee = false;

    // A chunk that contradicts the file or itself, said in French: its size runs
    // past the end of the file, a cue list counts more points than it holds, iXML or
    // axml whose tags do not close. No working recorder writes that, so the file is
    // refused rather than guessed at. Empty when nothing is wrong.
    juce::String defaut;
};

// The file open on `descripteur` starts as a file of `format` does (a FLAC stream
// may follow an ID3v2 tag). libsndfile, given anything else, probes every format it
// knows, MPEG included, whose decoder talks on stderr.
bool signatureAttendue (int descripteur, Format format);

// The announcement of the WAV or AIFF file open on `descripteur` (read with pread,
// the file position is left alone). Other formats announce nothing here.
Annonce lireAnnonce (int descripteur, Format format);
} // namespace fichiersAudio
