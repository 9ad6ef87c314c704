/*
 * Builds WAV and AIFF files byte by byte, so that tests can write headers no ordinary encoder
 * would produce. Octets is a growing byte string whose appenders return the object itself, to be
 * chained; the chunk builders nest such strings, and wav or aiff wraps them in the outer
 * container. Sizes are computed from the contents unless a caller passes one, which is then
 * written as given, true or not.
 */
#include "Octets.h"

#include <cmath>

namespace outil
{
// Stops where the std::string does: bytes with embedded zeros need a string built with an explicit
// length, as a bare literal would be cut at the first zero.
Octets& Octets::texte (const std::string& t)
{
    octets += t;
    return *this;
}

Octets& Octets::repeter (const std::string& motif, int fois)
{
    for (int i = 0; i < fois; ++i)
        octets += motif;
    return *this;
}

Octets& Octets::zeros (size_t n)
{
    octets.append (n, '\0');
    return *this;
}

Octets& Octets::petit16 (uint16_t v)
{
    octets += static_cast<char> (v & 0xff);
    octets += static_cast<char> (v >> 8);
    return *this;
}

// Low half first, so 0x12345678 comes out as 78 56 34 12.
Octets& Octets::petit32 (uint32_t v)
{
    petit16 (static_cast<uint16_t> (v & 0xffff));
    return petit16 (static_cast<uint16_t> (v >> 16));
}

Octets& Octets::grand16 (uint16_t v)
{
    octets += static_cast<char> (v >> 8);
    octets += static_cast<char> (v & 0xff);
    return *this;
}

// High half first, the order AIFF uses: 0x12345678 comes out as 12 34 56 78.
Octets& Octets::grand32 (uint32_t v)
{
    grand16 (static_cast<uint16_t> (v >> 16));
    return grand16 (static_cast<uint16_t> (v & 0xffff));
}

Octets& Octets::suite (const Octets& autre)
{
    octets += autre.octets;
    return *this;
}

// An n beyond the end gives the whole string, not an error.
Octets Octets::debut (size_t n) const
{
    Octets d;
    d.octets = octets.substr (0, n);
    return d;
}

void Octets::ecrire (const juce::File& fichier) const
{
    fichier.replaceWithData (octets.data(), octets.size());
}

// Writes the size unchecked and adds no padding, so a chunk can claim more or less than it holds.
Octets morceauWav (const char* id, uint32_t taille, const Octets& contenu)
{
    return Octets().texte (id).petit32 (taille).suite (contenu);
}

Octets morceauWav (const char* id, const Octets& contenu)
{
    // Chunks start on even offsets, so odd contents get a zero byte that the size field does not
    // count: 3 bytes give a size of 3 and a chunk of 8 + 3 + 1 = 12.
    auto m = morceauWav (id, static_cast<uint32_t> (contenu.taille()), contenu);
    return contenu.taille() % 2 == 1 ? m.zeros (1) : m;
}

Octets wav (std::initializer_list<Octets> morceaux)
{
    Octets corps ("WAVE");
    for (const auto& m : morceaux)
        corps.suite (m);
    // The RIFF size covers "WAVE" and the chunks but not its own 8-byte header. It counts bytes
    // really present, even when a chunk inside declares another size.
    return Octets ("RIFF").petit32 (static_cast<uint32_t> (corps.taille())).suite (corps);
}

// The body is 16 bytes long whatever taille says. Frame size and depth are written independently,
// so a caller can make them contradict each other.
Octets fmtPcm (int canaux, int frequence, int bits, int octetsParTrame, uint32_t taille)
{
    return morceauWav ("fmt ", taille,
                       Octets()
                           .petit16 (1)
                           .petit16 (static_cast<uint16_t> (canaux))
                           .petit32 (static_cast<uint32_t> (frequence))
                           .petit32 (static_cast<uint32_t> (frequence * octetsParTrame))
                           .petit16 (static_cast<uint16_t> (octetsParTrame))
                           .petit16 (static_cast<uint16_t> (bits)));
}

Octets fmtPcm (int canaux, int frequence, int bits, int octetsParTrame)
{
    return fmtPcm (canaux, frequence, bits, octetsParTrame, 16);
}

Octets morceauAiff (const char* id, uint32_t taille, const Octets& contenu)
{
    return Octets().texte (id).grand32 (taille).suite (contenu);
}

Octets morceauAiff (const char* id, const Octets& contenu)
{
    auto m = morceauAiff (id, static_cast<uint32_t> (contenu.taille()), contenu);
    return contenu.taille() % 2 == 1 ? m.zeros (1) : m;
}

Octets aiff (std::initializer_list<Octets> morceaux)
{
    Octets corps ("AIFF");
    for (const auto& m : morceaux)
        corps.suite (m);
    return Octets ("FORM").grand32 (static_cast<uint32_t> (corps.taille())).suite (corps);
}

Octets comm (int canaux, uint32_t trames, int16_t bits, int frequence)
{
    // 80-bit extended: sign and exponent (bias 16383), then a 64-bit mantissa with
    // its leading 1 explicit.
    int exposant = 0;
    // Finds the highest set bit, so the rate must be positive. For 48000 it stops at 15, as 32768
    // <= 48000 < 65536: the exponent field is 16398, and the shift by 48 puts the leading 1 in bit
    // 63.
    while ((static_cast<uint64_t> (frequence) >> (exposant + 1)) != 0)
        ++exposant;
    const auto mantisse = static_cast<uint64_t> (frequence) << (63 - exposant);
    return morceauAiff ("COMM", Octets()
                                    .grand16 (static_cast<uint16_t> (canaux))
                                    .grand32 (trames)
                                    .grand16 (static_cast<uint16_t> (bits))
                                    .grand16 (static_cast<uint16_t> (16383 + exposant))
                                    .grand32 (static_cast<uint32_t> (mantisse >> 32))
                                    .grand32 (static_cast<uint32_t> (mantisse & 0xffffffffu)));
}

Octets ssnd (const Octets& son, uint32_t taille)
{
    // The 8 zeros are SSND's offset and block size fields, which come before the samples and count
    // in the chunk's size.
    return morceauAiff ("SSND", taille, Octets().zeros (8).suite (son));
}

Octets ssnd (const Octets& son)
{
    return morceauAiff ("SSND", Octets().zeros (8).suite (son));
}

Octets son (int trames, int canaux, int octets, int bitsUtiles, bool grandBoutiste)
{
    Octets o;
    const auto bits = 8 * octets;
    // Clears the low bits a shallower depth leaves unused: 12 bits in 2 bytes gives a mask of ~15,
    // so 1000 becomes 992. At full depth the shift is 0 and the mask keeps everything.
    const auto masque = ~((int64_t { 1 } << (bits - bitsUtiles)) - 1);
    for (int i = 0; i < trames; ++i)
    {
        const auto x = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 500.0 * i / 48000.0);
        // At half scale the peak is 16384 in 16 bits, well within range, so no clipping is needed.
        auto v = static_cast<int64_t> (std::lround (x * static_cast<double> (int64_t { 1 } << (bits - 1)))) & masque;
        if (octets == 1)
            v += 128; // WAV's 8-bit samples are unsigned
        for (int c = 0; c < canaux; ++c)
            for (int b = 0; b < octets; ++b)
            {
                // For 2 bytes the shifts run 8 then 0 in big-endian, 0 then 8 in little-endian.
                const auto decalage = grandBoutiste ? 8 * (octets - 1 - b) : 8 * b;
                // The one-character string carries its length, so a zero byte is kept.
                o.texte (std::string (1, static_cast<char> ((v >> decalage) & 0xff)));
            }
    }
    return o;
}
} // namespace outil
