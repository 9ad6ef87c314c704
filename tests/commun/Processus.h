#pragma once

#include <juce_core/juce_core.h>

namespace essai
{
struct Resultat
{
    int code = -1;
    juce::String sortie; // stdout and stderr together, or only what `flux` asked for
};

// Runs the program and arguments of `ligne` to its end, in `dossier` when it is given
// (else in this process's working directory); `flux` chooses stdout, stderr or both.
// Past `delaiMs` it is killed, and its code is -1 as when it cannot start.
Resultat lancer (const juce::StringArray& ligne, int flux, int delaiMs, const juce::File& dossier = {});
} // namespace essai
