#pragma once

#include "Lecture.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <sndfile.h>

#include <string>
#include <vector>

namespace fichiersAudio
{
// Writes the output of a render through libsndfile into a hidden temporary file
// beside the destination, and gives it the destination's name only once every write,
// the header and the flush to disk have succeeded. Until then the destination keeps
// what it had; the temporary file goes with the writer, or with the process on
// SIGINT, SIGTERM or SIGHUP.
class Ecriture
{
public:
    // `trames`: the length to come, which decides between WAV and RF64. `copie`:
    // metadata of the input to carry over (null: none).
    Ecriture (const juce::File& destination, Format format, double frequence, int canaux, int bits,
              juce::int64 trames, const Metadonnees* copie);
    ~Ecriture();

    Ecriture (const Ecriture&) = delete;
    Ecriture& operator= (const Ecriture&) = delete;

    bool ouverte() const noexcept { return son != nullptr; }
    // Why opening, writing or finishing failed, in French with the system's reason.
    const juce::String& erreur() const noexcept { return message; }
    const juce::File& temporaire() const noexcept { return fichierTemporaire; }

    // Appends `n` frames from `debut` of `source`, quantised as the framework's
    // writers do. False, with `erreur()` set, when the file could not take them.
    bool ecrire (const juce::AudioBuffer<float>& source, int debut, int n);

    // Completes the header, flushes the file to disk and gives it the destination's
    // name: over a file there only if `remplacer`; else a file that appeared under
    // that name since the render began stays, and this fails. False, with `erreur()`
    // set and the temporary file removed, when any of it fails.
    bool terminer (bool remplacer);

    // libsndfile's virtual I/O, writing to `descripteur`; public for its callbacks.
    struct Sortie
    {
        int descripteur = -1;
        int erreurSysteme = 0; // errno of the first failed write, 0 if none
    };

private:
    bool echouer (const juce::String& quoi, int numero);
    void copier (const Metadonnees& copie);
    void abandonner();

    juce::File destination;
    juce::File fichierTemporaire;
    juce::String nomAffiche;
    Sortie sortie;
    SNDFILE* son = nullptr;
    int canaux;
    bool flottant = false;
    bool fini = false;
    std::vector<float> flottants;
    std::vector<int> entiers;
    juce::String message;
};
} // namespace fichiersAudio
