#pragma once

#include "Attendre.h"
#include "hote/PortsLien.h"
#include "hote/SocketNu.h"
#include "reseau/Chef.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// What the link tests share: the leader's port among this test process's own (chosen
// before any test runs), raw frames, a recording leader and real-time audio.
namespace essai
{
// Where the leader listens: reached on the fourth attempt of a cycle.
inline int portChef() { return hote::portBase() + 3; }

// One frame: magic, announced length, then the bytes given (which may differ from it).
juce::MemoryBlock trame (juce::uint32 magique, juce::uint32 longueur, const void* charge, size_t taille);
juce::MemoryBlock trameTexte (const juce::String& json);
// `nombre` frames of the link's magic with nothing in them, one after the other.
juce::MemoryBlock tramesVides (int nombre);
// Reads one whole frame from a bare socket, pumping the message thread meanwhile; what
// came (possibly nothing, or part of a frame) when the delay ends or the peer closes.
juce::MemoryBlock lireTrame (juce::StreamingSocket& s, int delaiMs);

// A leader on portChef() that records every message it receives, in order.
struct ChefEssai
{
    ChefEssai();
    bool demarrer();

    int nombre (const juce::String& type, size_t depuis = 0) const;
    // Index of the first message of this type at or after `depuis`, waiting up to `delaiMs`; -1 if none.
    int attendreType (const juce::String& type, size_t depuis, int delaiMs);
    const juce::var& message (int index) const { return recus[static_cast<size_t> (index)].second; }
    int numero (int index) const { return recus[static_cast<size_t> (index)].first; }

    velmora::reseau::Chef chef;
    std::vector<std::pair<int, juce::var>> recus;
    // Arrival time of each message (millisecond counter).
    std::vector<juce::uint32> instants;
};

// Plays blocks of 480 samples (10 ms at 48 kHz) in real time while pumping the message
// thread: a 1 kHz sine whose peak is exactly `crete` (0 for digital silence).
void jouer (juce::AudioProcessor& processeur, float crete, int dureeMs);
void preparer (juce::AudioProcessor& processeur);

// Names of the properties of an object, in order.
juce::StringArray cles (const juce::var& objet);
} // namespace essai
