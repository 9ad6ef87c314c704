#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The audio files of a folder for `sibilor render`, sorted: not the hidden ones (a
// render's temporary files) nor NOM-sibilor.ext (an earlier render's outputs).
// Anything else with an audio name is listed, FIFOs and devices included, for the
// reader to refuse by name. With `recursif`, subfolders too, links to folders
// followed (as find -L) but each folder, known by its device and inode, visited
// once: a link back to a parent or to itself adds nothing.
struct Inventaire
{
    juce::Array<juce::File> fichiers;
    // Why the listing stopped short, in French (a folder that does not open, more
    // names than a listing takes); empty when it went through.
    juce::String erreur;
    bool interrompu = false; // `arret` was set: nothing is listed
};

// More names than any real batch holds: a crafted tree stops here with a message
// rather than filling the memory.
constexpr int maxNomsInventaire = 1'000'000;

// `arret` is looked at for every name, so that Ctrl-C ends a long listing at once.
Inventaire inventorier (const juce::File& dossier, bool recursif, const std::atomic<int>& arret);
