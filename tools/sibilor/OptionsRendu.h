#pragma once

#include "FormatAudio.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

// What `sibilor render` was asked to do, read from its arguments. Parameter flags are
// checked against the processor's own parameter objects, so ranges, choices and
// units are never written twice.
struct OptionsRendu
{
    juce::Array<juce::File> entrees; // files and folders, in the order given
    juce::File sortie;          // -o, one input only; empty: see dossierSortie
    juce::File dossierSortie;   // empty: each output beside its input
    bool ecraser = false;       // may replace an existing output (never an input)
    bool autoReglage = false;
    bool recursif = false;      // folders: their subfolders too
    bool json = false;          // the summary as JSON on stdout, nothing else there
    bool aide = false;
    int taches = 0;             // files rendered at once; 0: one per core
    int bloc = 512;             // host block size
    int bits = 0;               // 0: the input's bit depth

    // Parameter ID and plain value, in the order of the command line.
    std::vector<std::pair<juce::String, float>> valeurs;
};

struct LectureOptions
{
    std::optional<OptionsRendu> options;
    juce::String erreur; // set when options is empty
};

// Reads the arguments that follow `render`. `arbre` supplies the parameters that
// `--<ID> VALUE` may set.
LectureOptions lireOptionsRendu (const juce::StringArray& arguments, juce::AudioProcessorValueTreeState& arbre);

// The depths --bits takes, smallest first: the one list the flag, its help and the
// messages that suggest it are made from.
juce::Array<int> bitsAcceptes();

// The depths of bitsAcceptes() that `format` is written in.
juce::Array<int> bitsPour (fichiersAudio::Format format);

// "16, 24 ou 32": depths for a message, joined as a French list.
juce::String texteBits (const juce::Array<int>& bits);

// Why -o is refused for several inputs, and what to do instead.
juce::String refusSortieUnique();

juce::String aideRendu (juce::AudioProcessorValueTreeState& arbre);

// A parameter's value at `normalise` as the tool writes it: the choice's name, on/off,
// or the French number and the unit ("−20 dB").
juce::String texteValeur (const juce::RangedAudioParameter& p, float normalise);
