// The reader of `sibilor render` on any bytes: they are opened as each format the
// tool reads and, when accepted, read through to their last frame as a render does.
#include "Lecture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille)
{
    // One file in memory, rewritten for each input, read under a path like a file
    // on disk (the FLAC check opens it by name).
    static const int descripteur = ::memfd_create ("audio", 0);
    static const juce::File fichier ("/proc/self/fd/" + juce::String (descripteur));
    if (descripteur < 0 || ::ftruncate (descripteur, 0) != 0
        || ::pwrite (descripteur, donnees, taille, 0) != static_cast<ssize_t> (taille))
        return 0;

    using fichiersAudio::Format;
    for (const auto format : { Format::wav, Format::aiff, Format::flac })
    {
        fichiersAudio::Lecture lecture (fichier, format);
        if (! lecture.ouverte())
            continue;
        // An accepted file has something to render, and uncompressed samples take
        // room: a length beyond the bytes would be a render that never ends or one
        // that reads past what is there.
        const auto octetsParTrame = static_cast<juce::int64> (lecture.canaux()) * lecture.bits() / 8;
        if (lecture.longueur() <= 0 || (format != Format::flac && lecture.longueur() * octetsParTrame > static_cast<juce::int64> (taille)))
            std::abort();
        const auto bloc = std::max (1, 16384 / lecture.canaux());
        juce::AudioBuffer<float> tampon (lecture.canaux(), bloc);
        for (juce::int64 debut = 0; debut < lecture.longueur(); debut += bloc)
            if (! lecture.lire (tampon, debut, static_cast<int> (std::min<juce::int64> (bloc, lecture.longueur() - debut))))
                break;
    }
    return 0;
}
