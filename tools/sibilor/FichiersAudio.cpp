/*
 * Opens WAV, AIFF and FLAC files and turns truncation into an error. Opening picks the format by
 * extension and gives JUCE's reader a stream that records short reads; each block read clears that
 * record, reads, then consults it. FLAC takes another route: libFLAC decodes the whole file once
 * on opening, and short reads are ignored afterwards. A failed opening leaves no reader, only a
 * message.
 */
#include "FichiersAudio.h"
#include "theme/TexteUtf8.h"

#include <FLAC/stream_decoder.h>

#include <sys/stat.h>

namespace fichiersAudio
{
juce::AudioFormatManager& formats()
{
    struct Formats : juce::AudioFormatManager
    {
        Formats()
        {
            // The manager takes ownership of each format; `true` marks WAV as the default one.
            registerFormat (new juce::WavAudioFormat(), true);
            registerFormat (new juce::AiffAudioFormat(), false);
            registerFormat (new juce::FlacAudioFormat(), false);
        }
    };
    // Built on the first call and shared by the later ones; C++ makes this initialisation
    // thread-safe.
    static Formats gestionnaire;
    return gestionnaire;
}

// JUCE's WAV and AIFF readers fill what a short file lacks with silence and report
// success: this stream notes any read that comes back short, so the tool can tell.
class Lecture::FluxSurveille : public juce::InputStream
{
public:
    explicit FluxSurveille (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    // Stays set once raised, until `lire` clears it before its next read.
    bool lectureCourte = false;

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int taille) override
    {
        const auto lus = source->read (destination, taille);
        if (lus < taille)
            lectureCourte = true;
        return lus;
    }

private:
    std::unique_ptr<juce::InputStream> source;
};

// Every failure path leaves `source` null, which `lire` tests before touching `flux`.
Lecture::Lecture (const juce::File& f) : fichier (f)
{
    const auto nom = "« "_u8 + fichier.getFullPathName() + " »"_u8;
    if (! fichier.existsAsFile())
    {
        message = nom + (fichier.isDirectory() ? " est un dossier" : " n'existe pas");
        return;
    }

    auto* format = formats().findFormatForFileExtension (fichier.getFileExtension());
    if (format == nullptr)
    {
        message = nom + " : format non pris en charge (" + formats().getWildcardForAllFormats() + ")";
        return;
    }

    auto fluxFichier = std::make_unique<juce::FileInputStream> (fichier);
    if (fluxFichier->failedToOpen())
    {
        message = nom + " ne s'ouvre pas : " + fluxFichier->getStatus().getErrorMessage();
        return;
    }

    auto surveille = std::make_unique<FluxSurveille> (std::move (fluxFichier));
    // The raw pointer is taken before release() empties the unique_ptr. From then on the reader
    // owns the stream, and `true` below makes JUCE delete it if no reader can be made.
    flux = surveille.get();
    source.reset (format->createReaderFor (surveille.release(), true));
    if (source == nullptr || source->lengthInSamples < 0)
    {
        // The stream dies with the reader, or is already gone if none was made, so the pointer
        // must not survive.
        flux = nullptr;
        source.reset();
        // Keeps the first word of JUCE's format name: "WAV file" becomes "WAV".
        message = nom + " n'est pas un fichier " + format->getFormatName().upToFirstOccurrenceOf (" ", false, false)
                  + " lisible (vide, abîmé ou d'un autre format)"_u8;
        return;
    }

    estFlac = dynamic_cast<juce::FlacAudioFormat*> (format) != nullptr;
    if (estFlac)
        if (const auto raison = verifierFlac (fichier); raison.isNotEmpty())
        {
            flux = nullptr;
            source.reset();
            message = nom + " : " + raison;
        }
}

Lecture::~Lecture() = default;

bool Lecture::lire (juce::AudioBuffer<float>& destination, juce::int64 debut, int n)
{
    if (source == nullptr)
        return false;
    // Forgets short reads from the opening or an earlier block, so the flag speaks for this block
    // only. If 512 frames of 16-bit stereo are wanted and 100 remain, the stream gives 400 bytes
    // for 2048 asked and the block is refused.
    flux->lectureCourte = false;
    const auto lu = source->read (&destination, 0, n, debut, true, true);
    // A FLAC stream was checked whole on opening; its decoder reads ahead and may
    // legitimately hit the end of the file.
    if (! lu || (flux->lectureCourte && ! estFlac))
    {
        message = "« "_u8 + fichier.getFullPathName() + " » est tronqué ou illisible : il finit avant la longueur "_u8
                  "annoncée par son en-tête"_u8;
        // Unlike a failed opening, this keeps the reader, so `lecteur()` stays non-null.
        return false;
    }
    return true;
}

namespace
{
// Filled by the three libFLAC callbacks through their `donnees` pointer, and judged once decoding
// is over.
struct EtatVerification
{
    FLAC__uint64 annonces = 0;
    FLAC__uint64 decodes = 0;
    bool erreur = false;
};

FLAC__StreamDecoderWriteStatus ecrire (const FLAC__StreamDecoder*, const FLAC__Frame* trame,
                                       const FLAC__int32* const[], void* donnees)
{
    // Block sizes count samples per channel, as the announced total does, so channels are not
    // multiplied in. The audio itself is dropped: 44100 samples in blocks of 4096 add up as 10 ×
    // 4096 + 3140.
    static_cast<EtatVerification*> (donnees)->decodes += trame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadonnees (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* donnees)
{
    if (m->type == FLAC__METADATA_TYPE_STREAMINFO)
        static_cast<EtatVerification*> (donnees)->annonces = m->data.stream_info.total_samples;
}

void erreur (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* donnees)
{
    // libFLAC can resynchronise and carry on after an error, so it has to be remembered here.
    static_cast<EtatVerification*> (donnees)->erreur = true;
}
} // namespace

juce::String verifierFlac (const juce::File& fichier)
{
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decodeur (FLAC__stream_decoder_new(),
                                                                                 FLAC__stream_decoder_delete);
    if (decodeur == nullptr)
        return "le décodeur FLAC ne démarre pas"_u8;

    EtatVerification etat;
    // Must be set before the decoder is initialised; libFLAC ignores it later.
    FLAC__stream_decoder_set_md5_checking (decodeur.get(), true);
    if (FLAC__stream_decoder_init_file (decodeur.get(), fichier.getFullPathName().toRawUTF8(), ecrire, metadonnees,
                                        erreur, &etat)
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return "le décodeur FLAC ne peut pas l'ouvrir"_u8;

    const auto fini = FLAC__stream_decoder_process_until_end_of_stream (decodeur.get());
    // The MD5 verdict comes from finish(), so it has to run before the test below, even when
    // decoding failed.
    const auto md5Juste = FLAC__stream_decoder_finish (decodeur.get());
    // An announced total of 0 means "unknown" in FLAC, so the lengths are compared only above 0.
    if (! fini || etat.erreur || ! md5Juste || (etat.annonces > 0 && etat.decodes != etat.annonces))
        return "flux FLAC abîmé ou tronqué ("_u8 + juce::String (static_cast<juce::int64> (etat.decodes))
               + " échantillons décodés sur "_u8 + juce::String (static_cast<juce::int64> (etat.annonces)) + " annoncés)"_u8;
    return {};
}

bool memeFichier (const juce::File& a, const juce::File& b)
{
    // Equal paths match even if nothing exists there; different paths match only if both can be
    // examined.
    if (a == b)
        return true;
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    // An inode number is unique only within its device, hence both comparisons.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace fichiersAudio
