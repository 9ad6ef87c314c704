#pragma once

#include "Processus.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Runs the built `sibilor` tool as a user would, on real files in a folder of its
// own per test (tests run in parallel).
namespace outil
{
using essai::Resultat;

// `sibilor` with these arguments, in `dossier` as working directory.
Resultat lancer (const juce::StringArray& arguments, const juce::File& dossier,
                 int flux = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

// `sibilor` with these arguments, started in the background with its output discarded,
// for a test that signals it; its process number, or -1 when it could not start.
pid_t lancerEnFond (const juce::StringArray& arguments);

// `sibilor` with these arguments, kept as bytes (a name need not be UTF-8), started in
// the background with its stdout and stderr written to those files; its process number,
// or -1 when it could not start.
pid_t lancerVers (std::vector<std::string> arguments, const std::string& sortie, const std::string& erreurs);

struct Audio
{
    juce::AudioBuffer<float> echantillons;
    double frequence = 0.0;
    int bits = 0;
    juce::String format;
};

// Writes `audio` in the format of the file's extension; 32 bits in WAV is float.
void ecrire (const juce::File& fichier, const juce::AudioBuffer<float>& echantillons, double frequence, int bits);
Audio lire (const juce::File& fichier);

// A voice-like test signal: voiced stretches (a 180 Hz tone with harmonics) and
// hissing stretches (bright noise), 150 ms each, the channels slightly different.
juce::AudioBuffer<float> signalVoix (int canaux, int n, double frequence, juce::int64 graine = 7);

// The files in `dossier`, names only, sorted.
juce::StringArray contenu (const juce::File& dossier);

// A fresh, empty folder per test, removed afterwards.
class DossierEssai : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    juce::File dossier;
};
} // namespace outil
