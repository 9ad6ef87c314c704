#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <string>

// Files written byte by byte, to make the damaged headers a careless recorder, a cut
// copy or an attacker would: chunk sizes, counts and fields are whatever the test
// says, true or not.
namespace outil
{
class Octets
{
public:
    Octets() = default;
    Octets (const char* texte) : octets (texte) {}

    Octets& texte (const std::string& t);
    Octets& repeter (const std::string& motif, int fois);
    Octets& zeros (size_t n);
    Octets& petit16 (uint16_t v);
    Octets& petit32 (uint32_t v);
    Octets& grand16 (uint16_t v);
    Octets& grand32 (uint32_t v);
    Octets& suite (const Octets& autre);

    size_t taille() const noexcept { return octets.size(); }
    Octets debut (size_t n) const;
    void ecrire (const juce::File& fichier) const;

private:
    std::string octets;
};

// A RIFF chunk: id, little-endian size, content, a pad byte after an odd content.
// `taille` given: declared as such, whatever the content, and no pad.
Octets morceauWav (const char* id, const Octets& contenu);
Octets morceauWav (const char* id, uint32_t taille, const Octets& contenu);
// "RIFF", the size of the rest, "WAVE", the chunks.
Octets wav (std::initializer_list<Octets> morceaux);
// A PCM `fmt ` chunk; `taille` given: the chunk's declared size.
Octets fmtPcm (int canaux, int frequence, int bits, int octetsParTrame);
Octets fmtPcm (int canaux, int frequence, int bits, int octetsParTrame, uint32_t taille);

// The same, big-endian, for AIFF: "FORM", size, "AIFF", chunks.
Octets morceauAiff (const char* id, const Octets& contenu);
Octets morceauAiff (const char* id, uint32_t taille, const Octets& contenu);
Octets aiff (std::initializer_list<Octets> morceaux);
// COMM: channels, frames, bits, and the rate as an 80-bit float.
Octets comm (int canaux, uint32_t trames, int16_t bits, int frequence);
// SSND: offset and block size 0, then `son`; `taille` given: declared as such.
Octets ssnd (const Octets& son);
Octets ssnd (const Octets& son, uint32_t taille);

// `trames` frames of a 500 Hz tone at 48 kHz, the channels alike, as signed
// integers of `octets` bytes (1: unsigned, WAV's 8-bit) whose low `bitsUtiles`
// bits beyond the top ones are zero, little- or big-endian.
Octets son (int trames, int canaux, int octets, int bitsUtiles, bool grandBoutiste);
} // namespace outil
