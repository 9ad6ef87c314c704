#include "Annonce.h"
#include "commun/TexteUtf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace fichiersAudio
{
namespace
{
// Real files have a dozen chunks; a crafted one may have millions of empty ones.
constexpr int maxMorceaux = 10000;

// iXML and axml as recorders write them: a few kilobytes, a few levels deep.
constexpr juce::uint32 maxOctetsXml = 4 << 20;
constexpr int maxProfondeurXml = 256;

// One cue point in a `cue ` chunk, after its 4-byte count.
constexpr juce::uint32 octetsParCue = 24;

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
// declared size)` on each. False when there are too many. `tailleData64`: the data
// size an RF64 file's ds64 gives, for its data chunk whose 32-bit size says "see
// ds64"; negative for other files.
template <typename Visite>
bool parcourir (const Fichier& f, bool grandBoutiste, Visite&& visiter, juce::int64 tailleData64 = -1)
{
    juce::int64 position = 12;
    for (int i = 0; position + 8 <= f.taille; ++i)
    {
        if (i == maxMorceaux)
            return false;
        unsigned char entete[8];
        if (! f.lire (position, entete, sizeof (entete)))
            return true;
        juce::int64 taille = grandBoutiste ? grandBout (entete + 4, 4) : petitBout (entete + 4, 4);
        if (tailleData64 >= 0 && taille == 0xffffffffLL && std::memcmp (entete, "data", 4) == 0)
            taille = tailleData64;
        visiter (entete, position + 8, taille);
        position += 8 + taille + (taille & 1);
    }
    return true;
}

// Four printable characters: a chunk's id. Anything else is bytes the walk reached
// through a damaged size, for libsndfile to refuse as it sees fit.
bool idLisible (const unsigned char* id)
{
    return std::all_of (id, id + 4, [] (unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

juce::String nomMorceau (const unsigned char* id)
{
    return juce::String (reinterpret_cast<const char*> (id), 4).trimEnd();
}

juce::String depasseLaFin (const unsigned char* id)
{
    return "tronqué ou abîmé : son bloc « "_u8 + nomMorceau (id) + " » dépasse la fin du fichier"_u8;
}

// Tags that open and close in turn, no deeper than metadata goes, read in one pass
// without recursion. Not a full XML check: enough to tell a recorder's text from a
// crafted or broken one.
bool xmlEquilibre (const std::vector<char>& texte)
{
    int profondeur = 0;
    for (auto i = texte.begin(); (i = std::find (i, texte.end(), '<')) != texte.end();)
    {
        const auto fin = std::find (i, texte.end(), '>');
        if (fin == texte.end() || fin - i < 2)
            return false;
        const auto premier = *(i + 1);
        if (premier == '/')
        {
            if (--profondeur < 0)
                return false;
        }
        else if (premier != '?' && premier != '!' && *(fin - 1) != '/')
        {
            if (++profondeur > maxProfondeurXml)
                return false;
        }
        i = fin + 1;
    }
    return profondeur == 0;
}

// A data size a recorder leaves while recording: 0, or all ones.
bool taillePasEcrite (juce::int64 taille)
{
    return taille == 0 || taille == 0xffffffffLL;
}

// An RF64 or BW64 file's data size, from the ds64 chunk that must come first:
// riff size (8 bytes), data size (8 bytes), sample count, table. Nothing when the
// chunk is not there; a size of 0 or all ones (still recording) counts as not written.
std::optional<juce::int64> tailleDs64 (const Fichier& f)
{
    unsigned char ds64[8 + 16];
    if (! f.lire (12, ds64, sizeof (ds64)) || std::memcmp (ds64, "ds64", 4) != 0 || petitBout (ds64 + 4, 4) < 16)
        return std::nullopt;
    const auto taille = static_cast<juce::int64> ((static_cast<juce::uint64> (petitBout (ds64 + 20, 4)) << 32) | petitBout (ds64 + 16, 4));
    return taille < 0 || taille == 0xffffffffLL ? 0 : taille;
}

// What is wrong with the WAV chunk at `debut`, or nothing.
juce::String defautMorceauWav (const Fichier& f, const unsigned char* id, juce::int64 debut, juce::int64 taille)
{
    const bool donnees = std::memcmp (id, "data", 4) == 0;
    // A data size never written (0, or 0xFFFFFFFF while recording) runs to the end.
    if ((donnees && taillePasEcrite (taille)) || ! idLisible (id))
        return {};
    if (debut + taille > f.taille)
        return depasseLaFin (id);

    if (std::memcmp (id, "cue ", 4) == 0)
    {
        unsigned char compte[4];
        if (taille < 4 || ! f.lire (debut, compte, sizeof (compte)) || petitBout (compte, 4) > (taille - 4) / octetsParCue)
            return "abîmé : son bloc « cue » compte plus de points qu'il n'en contient"_u8;
    }
    if (std::memcmp (id, "iXML", 4) == 0 || std::memcmp (id, "axml", 4) == 0)
    {
        std::vector<char> texte (static_cast<size_t> (std::min<juce::int64> (taille, maxOctetsXml)));
        if (taille > maxOctetsXml || ! f.lire (debut, texte.data(), texte.size()) || ! xmlEquilibre (texte))
            return "abîmé : son bloc « "_u8 + nomMorceau (id) + " » n'est pas un texte XML bien formé"_u8;
    }
    return {};
}

Annonce annonceWav (const Fichier& f)
{
    unsigned char riff[12];
    if (! f.lire (0, riff, sizeof (riff)) || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return {};
    // RF64 and BW64 (EBU's and the ITU's WAV past 4 GiB) put the real sizes in ds64;
    // a cut one must be caught like a cut RIFF.
    const bool riff32 = std::memcmp (riff, "RIFF", 4) == 0;
    if (! riff32 && std::memcmp (riff, "RF64", 4) != 0 && std::memcmp (riff, "BW64", 4) != 0)
        return {};
    Annonce annonce;
    juce::int64 tailleData64 = -1;
    if (! riff32)
    {
        const auto taille = tailleDs64 (f);
        if (! taille)
        {
            annonce.defaut = "abîmé : son en-tête "_u8 + nomMorceau (riff) + " n'a pas de bloc « ds64 » lisible"_u8;
            return annonce;
        }
        // Not written: the data chunk's all-ones size then runs to the end, as in RIFF.
        if (*taille > 0)
            tailleData64 = *taille;
    }

    bool vue = false;
    bool ouverte = false; // after a data chunk whose size was never written, all is samples
    annonce.morcelee = ! parcourir (
        f, false,
        [&] (const unsigned char* id, juce::int64 debut, juce::int64 taille)
        {
            if (annonce.defaut.isEmpty() && ! ouverte)
                annonce.defaut = defautMorceauWav (f, id, debut, taille);
            if (std::memcmp (id, "data", 4) != 0 || vue)
                return;
            vue = true;
            ouverte = taillePasEcrite (taille);
            if (! ouverte)
                annonce.octets = taille;
        },
        tailleData64);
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
                                    [&] (const unsigned char* id, juce::int64 debut, juce::int64 taille)
                                    {
                                        if (annonce.defaut.isEmpty() && idLisible (id) && debut + taille > f.taille)
                                            annonce.defaut = depasseLaFin (id);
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
        case Format::wav: return (est (0, "RIFF") || est (0, "RF64") || est (0, "BW64")) && est (8, "WAVE");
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
