#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmora::reseau
{
// A framed connection over a TCP socket, byte for byte the framework's
// interprocess-connection format (magic number, length, payload), with the same
// callbacks. The reading is ours because the peer is untrusted: the framework's reader
// allocates whatever length a peer announces and, on a wrong magic number, stops
// reading without ever reporting the loss. Here a frame above message::tailleMaximale
// or with a wrong magic number ends the connection (the stream cannot be resynchronised)
// and is reported through connectionLost; sends never raise SIGPIPE and give up after
// delaiEcritureMs; a peer that floods is slowed down by TCP itself, because the reader
// stops reading while too many frames wait for the message thread. Empty frames carry
// nothing yet cost a wake-up each: tramesVidesMaximum of them in a row end the connection.
// With delaiPremierMessageMs above zero, a peer that has not sent a whole non-empty frame
// by then is dropped, so that a silent connection cannot hold its thread for ever.
class Liaison
{
public:
    Liaison (bool rappelsSurFilMessages, uint32_t magique, int delaiPremierMessageMs = 0);
    // A derived class must call disconnect() in its own destructor, so that no callback
    // reaches it half destroyed.
    virtual ~Liaison();

    // Connects and starts the reader; false when nobody answered within delaiMs.
    bool connectToSocket (const juce::String& hote, int port, int delaiMs);
    // Server side: takes over a socket accepted by a listener and starts the reader.
    void initialiserAvecSocket (std::unique_ptr<juce::StreamingSocket> socketAccepte);
    // Closes the socket and stops the reader; no callback is made after it returns.
    void disconnect();
    bool isConnected() const;
    // One frame; false (and the connection closed) when it could not be written whole.
    bool sendMessage (const juce::MemoryBlock& charge);

    virtual void connectionMade() = 0;
    virtual void connectionLost() = 0;
    virtual void messageReceived (const juce::MemoryBlock& charge) = 0;

    static constexpr int delaiEcritureMs = 1000;
    static constexpr int tramesEnAttenteMaximum = 256;
    static constexpr size_t octetsEnAttenteMaximum = 4u << 20;
    static constexpr int tramesVidesMaximum = 256;

private:
    class Lecteur;
    struct Surete;

    void lire();
    // False on close, error, exit request, or once `echeance` (millisecond counter) has passed.
    bool lireExactement (void* destination, size_t taille, std::optional<juce::uint32> echeance);
    bool attendrePlace (size_t taille);
    bool ecrireTout (const void* donnees, size_t taille);
    void fermerSocket();
    void annoncer (bool etablie);
    void livrer (juce::MemoryBlock charge);

    const bool rappelsSurFilMessages;
    const uint32_t magique;
    const int delaiPremierMessageMs;
    std::unique_ptr<juce::StreamingSocket> socket;
    // Serialises frames and every close or replacement of the socket.
    juce::CriticalSection verrouEcriture;
    std::unique_ptr<Lecteur> lecteur;
    std::shared_ptr<Surete> surete;
    std::atomic<bool> etablieAnnoncee { false };

    JUCE_DECLARE_NON_COPYABLE (Liaison)
};
} // namespace velmora::reseau
