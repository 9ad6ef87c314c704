#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <optional>
#include <string>

// Paths as the system knows them: bytes, which need not be UTF-8 (a name copied
// from an old Latin-1 disk). The tool carries paths in juce::File and juce::String,
// which would mangle such bytes, so each byte that is not part of valid UTF-8 rides
// as a stand-in character, U+DC80 + the byte (lone low surrogates, which no valid
// UTF-8 decodes to), and turns back into its byte at every system call. Shown to a
// user it is written \xNN; in the JSON summary it is the byte's Latin-1 character.
namespace fichiersAudio
{
// Bytes from the system (argv, a directory entry, getcwd) as a lossless text.
juce::String texteDesOctets (const std::string& octets);

// The bytes a text made by texteDesOctets came from; UTF-8 for any other text.
std::string octetsDuTexte (const juce::String& texte);

// The path of `fichier` as the system's bytes, for open, stat, rename...
std::string octets (const juce::File& fichier);

// For messages and tables: each stand-in byte as \xNN.
juce::String lisible (const juce::String& texte);

// For the JSON summary, always valid UTF-8: each stand-in byte as its Latin-1
// character (\xe9 becomes é).
juce::String pourJson (const juce::String& texte);

// A path typed on the command line, relative to the working directory (read as
// bytes too).
juce::File cheminAbsolu (const juce::String& argument);

// stat(), links followed; nothing when the path leads nowhere.
std::optional<struct stat> etatDe (const juce::File& fichier);

// Opens `fichier` for reading without ever blocking (a FIFO would wait for a
// writer), and keeps it only if it is a regular file. The descriptor, blocking
// again, or -1 with `raison` set, a French phrase that follows the file's name
// (" n'existe pas", " est un tube nommé (FIFO), pas un fichier ordinaire"...).
int ouvrirFichierOrdinaire (const juce::File& fichier, juce::String& raison);

// mkdir -p, on bytes. The failure in French, or nothing.
juce::Result creerDossiers (const juce::File& dossier);
} // namespace fichiersAudio
