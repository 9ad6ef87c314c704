#pragma once

#include "Processus.h"

#include <juce_core/juce_core.h>

#include <set>

// The package as the fixture made and unpacked it (tests/paquet/fabriquer.cmake), and
// the programs the tests read it with.
namespace paquet
{
juce::File fichierDeb();
juce::File racine(); // the unpacked tree: racine()/usr/bin/sibilor, …

using essai::Resultat;

// A program and its arguments; `flux` chooses stdout, stderr or both.
Resultat lancer (const juce::StringArray& ligne,
                 int flux = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

// `sibilor` unpacked from the package, with these arguments: stdout alone.
Resultat sibilor (const juce::StringArray& arguments);

// The options a text names: "--mot" and "-x" standing as words of their own.
std::set<juce::String> options (const juce::String& texte);

// What bash completes after `mots` (the last one is the word being typed), with the
// package's completion file, in `dossier` as working directory.
std::set<juce::String> completer (const juce::StringArray& mots, const juce::File& dossier);

// The options that every command answers with its help, whether it lists them or not.
const std::set<juce::String>& optionsAide();
} // namespace paquet
