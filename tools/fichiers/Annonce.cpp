#include "Annonce.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace fichiersAudio
{
namespace
{
// Real files have a dozen chunks; a crafted one may have millions of empty ones.
constexpr int maxMorceaux = 10000;

struct Fichier
{
    int descripteur;
    juce::int64 taille;

    bool lire (juce::int64 position, void* destination, size_t n) const
    {
        auto* octets = static_cast<char*> (destination);
        while (n > 0)
        {
            const auto lus = ::pread (descripteur, octets, n, static_cast<off_t> (position));
            if (lus <= 0)
                return false;
            octets += lus;
            position += lus;
            n -= static_cast<size_t> (lus);
        }
        return true;
    }
};

juce::uint32 petitBout (const unsigned char* o, int n)
{
    juce::uint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | o[i];
    return v;
}

juce::uint32 grandBout (const unsigned char* o, int n)
{
    juce::uint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | o[i];
    return v;
}

// The chunks of a RIFF or FORM file, in order, `visiter (id, position of the data,
// declared size)` on each. False when there are too many.
template <typename Visite>
bool parcourir (const Fichier& f, bool grandBoutiste, Visite&& visiter)
{
    juce::int64 position = 12;
    for (int i = 0; position + 8 <= f.taille; ++i)
    {
        if (i == maxMorceaux)
            return false;
        unsigned char entete[8];
        if (! f.lire (position, entete, sizeof (entete)))
            return true;
        const auto taille = grandBoutiste ? grandBout (entete + 4, 4) : petitBout (entete + 4, 4);
        visiter (entete, position + 8, taille);
        position += 8 + static_cast<juce::int64> (taille) + (taille & 1);
    }
    return true;
}

Annonce annonceWav (const Fichier& f)
{
    unsigned char riff[12];
    if (! f.lire (0, riff, sizeof (riff)) || std::memcmp (riff, "RIFF", 4) != 0 || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return {};

    Annonce annonce;
    bool vue = false;
    annonce.morcelee = ! parcourir (f, false,
                                    [&] (const unsigned char* id, juce::int64, juce::uint32 taille)
                                    {
                                        if (std::memcmp (id, "data", 4) != 0 || vue)
                                            return;
                                        vue = true;
                                        if (taille != 0 && taille != 0xffffffffu)
                                            annonce.octets = taille;
                                    });
    return annonce;
}

Annonce annonceAiff (const Fichier& f)
{
    unsigned char form[12];
    if (! f.lire (0, form, sizeof (form)) || std::memcmp (form, "FORM", 4) != 0
        || (std::memcmp (form + 8, "AIFF", 4) != 0 && std::memcmp (form + 8, "AIFC", 4) != 0))
        return {};

    Annonce annonce;
    annonce.morcelee = ! parcourir (f, true,
                                    [&] (const unsigned char* id, juce::int64 debut, juce::uint32 taille)
                                    {
                                        // COMM: channels (2 bytes), then the number of frames.
                                        unsigned char trames[4];
                                        if (std::memcmp (id, "COMM", 4) == 0 && ! annonce.trames && taille >= 6
                                            && f.lire (debut + 2, trames, 4))
                                            annonce.trames = grandBout (trames, 4);
                                    });
    return annonce;
}
} // namespace

bool signatureAttendue (int descripteur, Format format)
{
    const Fichier f { descripteur, 0 };
    unsigned char debut[12];
    if (! f.lire (0, debut, sizeof (debut)))
        return false;
    const auto est = [&] (size_t position, const char* texte) { return std::memcmp (debut + position, texte, 4) == 0; };
    switch (format)
    {
        case Format::wav: return (est (0, "RIFF") || est (0, "RF64")) && est (8, "WAVE");
        case Format::aiff: return est (0, "FORM") && (est (8, "AIFF") || est (8, "AIFC"));
        case Format::flac:
        {
            if (est (0, "fLaC"))
                return true;
            if (std::memcmp (debut, "ID3", 3) != 0)
                return false;
            // The tag's size: four 7-bit bytes, plus a 10-byte footer when flagged.
            const auto taille = 10 + (debut[6] & 0x7f) * (1 << 21) + (debut[7] & 0x7f) * (1 << 14) + (debut[8] & 0x7f) * (1 << 7)
                                + (debut[9] & 0x7f) + ((debut[5] & 0x10) != 0 ? 10 : 0);
            unsigned char marque[4];
            return f.lire (taille, marque, sizeof (marque)) && std::memcmp (marque, "fLaC", 4) == 0;
        }
    }
    return false;
}

Annonce lireAnnonce (int descripteur, Format format)
{
    struct stat etat {};
    if (::fstat (descripteur, &etat) != 0)
        return {};
    const Fichier f { descripteur, static_cast<juce::int64> (etat.st_size) };
    switch (format)
    {
        case Format::wav: return annonceWav (f);
        case Format::aiff: return annonceAiff (f);
        case Format::flac: return {};
    }
    return {};
}
} // namespace fichiersAudio
