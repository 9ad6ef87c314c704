#include "Lecture.h"
#include "Annonce.h"
#include "Chemin.h"
#include "commun/TexteUtf8.h"

#include <FLAC/stream_decoder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fichiersAudio
{
namespace
{
bool formatAttendu (int formatSndfile, Format format)
{
    switch (formatSndfile & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return format == Format::wav;
        case SF_FORMAT_AIFF: return format == Format::aiff;
        case SF_FORMAT_FLAC: return format == Format::flac;
        default: return false;
    }
}

// The depth of the samples as stored; 0 for the encodings the tool leaves alone
// (compressed ones inside a WAV or AIFF: ADPCM, GSM, MPEG...), whose decoders it has
// no use for.
int profondeurStockee (int formatSndfile)
{
    switch (formatSndfile & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        default: return 0;
    }
}

using Source = Lecture::Source;

sf_count_t longueurSource (void* donnees)
{
    struct stat etat {};
    return ::fstat (static_cast<Source*> (donnees)->descripteur, &etat) == 0 ? etat.st_size : -1;
}

sf_count_t deplacerSource (sf_count_t decalage, int origine, void* donnees)
{
    auto& source = *static_cast<Source*> (donnees);
    const auto depart = origine == SEEK_SET ? 0 : origine == SEEK_CUR ? source.position : longueurSource (donnees);
    if (depart < 0 || depart + decalage < 0)
        return -1;
    source.position = depart + decalage;
    return source.position;
}

sf_count_t lireSource (void* destination, sf_count_t n, void* donnees)
{
    auto& source = *static_cast<Source*> (donnees);
    auto* octets = static_cast<char*> (destination);
    sf_count_t lus = 0;
    while (lus < n)
    {
        const auto fait = ::pread (source.descripteur, octets + lus, static_cast<size_t> (n - lus), static_cast<off_t> (source.position + lus));
        if (fait < 0 && errno == EINTR)
            continue;
        if (fait <= 0)
            break;
        lus += fait;
    }
    // The first four bytes of a BW64 file, as libsndfile knows them.
    for (sf_count_t i = 0; source.bw64 && i < lus && source.position + i < 4; ++i)
        octets[i] = "RF64"[source.position + i];
    source.position += lus;
    return lus;
}

sf_count_t ecrireSource (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t positionSource (void* donnees)
{
    return static_cast<Source*> (donnees)->position;
}

SF_VIRTUAL_IO entreesSource { longueurSource, deplacerSource, lireSource, ecrireSource, positionSource };

// The texts a render keeps. SOFTWARE is left out: the output is made by this tool.
constexpr int textesCopies[] = { SF_STR_TITLE, SF_STR_COPYRIGHT, SF_STR_ARTIST, SF_STR_COMMENT, SF_STR_DATE,
                                 SF_STR_ALBUM, SF_STR_LICENSE, SF_STR_TRACKNUMBER, SF_STR_GENRE };

struct EtatVerification
{
    FLAC__uint64 annonces = 0;
    FLAC__uint64 decodes = 0;
    bool erreur = false;
};

FLAC__StreamDecoderWriteStatus compterTrame (const FLAC__StreamDecoder*, const FLAC__Frame* trame,
                                             const FLAC__int32* const[], void* donnees)
{
    static_cast<EtatVerification*> (donnees)->decodes += trame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noterInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* donnees)
{
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<EtatVerification*> (donnees)->annonces = m->data.stream_info.total_samples;
}

void noterErreur (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* donnees)
{
    static_cast<EtatVerification*> (donnees)->erreur = true;
}

struct VerificationFlac
{
    juce::String raison; // empty when the stream is whole
    juce::int64 trames = 0;
};

// The whole FLAC stream decodes without error to the length and MD5 its header
// announces: libFLAC's decoder skips a damaged frame and goes on, so a reader that
// only decodes would render a file with a hole in it. The frames decoded are the
// length, also of a stream whose header leaves it open (total 0, as an encoder
// fed from a pipe writes).
VerificationFlac verifierFlac (const juce::File& fichier)
{
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decodeur (FLAC__stream_decoder_new(),
                                                                                 FLAC__stream_decoder_delete);
    if (decodeur == nullptr)
        return { "le décodeur FLAC ne démarre pas"_u8 };

    // Opened anew, as a regular file and by its bytes, for a file position of its own.
    juce::String raison;
    const auto descripteur = ouvrirFichierOrdinaire (fichier, raison);
    auto* flux = descripteur >= 0 ? ::fdopen (descripteur, "rb") : nullptr;
    if (flux == nullptr)
    {
        if (descripteur >= 0)
            ::close (descripteur);
        return { "le décodeur FLAC ne peut pas l'ouvrir"_u8 };
    }
    EtatVerification etat;
    FLAC__stream_decoder_set_md5_checking (decodeur.get(), true);
    // The decoder owns the stream from here, and closes it even when it fails.
    if (FLAC__stream_decoder_init_FILE (decodeur.get(), flux, compterTrame, noterInfo, noterErreur, &etat)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return { "le décodeur FLAC ne peut pas l'ouvrir"_u8 };

    const auto fini = FLAC__stream_decoder_process_until_end_of_stream (decodeur.get());
    const auto md5Juste = FLAC__stream_decoder_finish (decodeur.get());
    if (! fini || etat.erreur || ! md5Juste || (etat.annonces > 0 && etat.decodes != etat.annonces))
        return { "flux FLAC abîmé ou tronqué ("_u8 + juce::String (static_cast<juce::int64> (etat.decodes))
                 + " échantillons décodés sur "_u8 + juce::String (static_cast<juce::int64> (etat.annonces)) + " annoncés)"_u8 };
    return { {}, static_cast<juce::int64> (etat.decodes) };
}
} // namespace

Lecture::Lecture (const juce::File& f)
    : fichier (f), sorte (formatDuNom (f).value_or (Format::wav)), nomAffiche ("« "_u8 + f.getFullPathName() + " »"_u8)
{
    if (const auto etat = etatDe (fichier); etat && S_ISREG (etat->st_mode) && ! formatDuNom (fichier))
        message = nomAffiche + " : format non pris en charge (" + extensionsAcceptees() + ")";
    else
        ouvrir();
}

Lecture::Lecture (const juce::File& f, Format format)
    : fichier (f), sorte (format), nomAffiche ("« "_u8 + f.getFullPathName() + " »"_u8)
{
    ouvrir();
}

Lecture::~Lecture()
{
    if (son != nullptr)
        sf_close (son);
    if (descripteur >= 0)
        ::close (descripteur);
}

void Lecture::refuser (const juce::String& raison)
{
    if (son != nullptr)
        sf_close (son);
    son = nullptr;
    message = raison;
}

void Lecture::ouvrir()
{
    // Never a blocking open: a FIFO or a device named like audio is refused at once.
    juce::String raison;
    descripteur = ouvrirFichierOrdinaire (fichier, raison);
    if (descripteur < 0)
    {
        message = nomAffiche + raison;
        return;
    }

    const auto pasLisible = nomAffiche + " n'est pas un fichier " + nom (sorte) + " lisible";
    const auto illisible = pasLisible + " (vide, abîmé ou d'un autre format)"_u8;
    if (! signatureAttendue (descripteur, sorte))
        return refuser (illisible);
    const auto annonce = lireAnnonce (descripteur, sorte);
    if (annonce.morcelee)
        return refuser (illisible);
    if (annonce.defaut.isNotEmpty())
        return refuser (nomAffiche + " est " + annonce.defaut);

    char entete[4] {};
    source.descripteur = descripteur;
    source.bw64 = ::pread (descripteur, entete, sizeof (entete), 0) == 4 && std::memcmp (entete, "BW64", 4) == 0;
    son = sf_open_virtual (&entreesSource, SFM_READ, &info, &source);
    if (son == nullptr)
        return refuser (illisible);
    if (! formatAttendu (info.format, sorte) || info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        return refuser (illisible);
    profondeur = profondeurStockee (info.format);
    if (profondeur == 0)
        return refuser (pasLisible + " : son encodage n'est ni PCM ni flottant"_u8);
    trames = info.frames;
    if (sorte == Format::flac)
    {
        const auto verification = verifierFlac (fichier);
        if (verification.raison.isNotEmpty())
            return refuser (nomAffiche + " : " + verification.raison);
        trames = verification.trames;
    }
    // libsndfile's length when it cannot tell.
    if (trames == SF_COUNT_MAX)
        return refuser (illisible);
    // A header cut before its data, nothing after the header, or a recording whose
    // data size was never written (libsndfile takes the 0 as is) would render as an
    // empty file that looks like a success.
    if (trames == 0)
        return refuser (pasLisible + " : il n'a aucun échantillon à lire (en-tête seul, coupé ou jamais complété)"_u8);
    const auto annoncees = annonce.octets ? std::optional<juce::int64> (*annonce.octets / (info.channels * profondeur / 8))
                                          : annonce.trames;
    if (annoncees && trames < *annoncees)
        return refuser (nomAffiche + " est tronqué ou illisible : il finit avant la longueur annoncée par son en-tête"_u8);
    // An AIFF's SSND size that runs to the end of the file would have libsndfile
    // read the chunks after it as samples: COMM's count is the length.
    if (annoncees)
        trames = std::min (trames, *annoncees);

    lireMetadonnees();
}

void Lecture::lireMetadonnees()
{
    for (const auto id : textesCopies)
        if (const auto* texte = sf_get_string (son, id); texte != nullptr && texte[0] != 0)
            meta.textes.emplace_back (id, texte);

    using InfoDiffusion = SF_BROADCAST_INFO_VAR (tailleHistorique);
    std::vector<char> diffusion (sizeof (InfoDiffusion));
    if (sf_command (son, SFC_GET_BROADCAST_INFO, diffusion.data(), static_cast<int> (diffusion.size())) == SF_TRUE)
        meta.diffusion = std::move (diffusion);
}

bool Lecture::lire (juce::AudioBuffer<float>& destination, juce::int64 debut, int n)
{
    if (son == nullptr)
        return false;
    const auto tronque = [this]
    {
        message = nomAffiche + " est tronqué ou illisible : il finit avant la longueur annoncée par son en-tête"_u8;
        return false;
    };
    if (debut != position && sf_seek (son, debut, SEEK_SET) != debut)
        return tronque();
    position = debut;

    const auto canauxFichier = static_cast<size_t> (info.channels);
    entrelaces.resize (static_cast<size_t> (n) * canauxFichier);
    const auto lues = sf_readf_float (son, entrelaces.data(), n);
    position += std::max<sf_count_t> (0, lues);
    if (lues != n)
        return tronque();

    for (int c = 0; c < info.channels && c < destination.getNumChannels(); ++c)
    {
        auto* sortie = destination.getWritePointer (c);
        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
            sortie[i] = entrelaces[i * canauxFichier + static_cast<size_t> (c)];
    }
    return true;
}
} // namespace fichiersAudio
