/*
 * Carries messages over a TCP socket as frames: a magic number and a payload length, both 32-bit
 * little-endian, then the payload. A reader thread runs lire(), which passes each non-empty frame
 * to livrer(), while sendMessage() writes on its caller's thread under `verrouEcriture`. Callbacks
 * go through Surete, either at once or posted to the message thread, and reach the object only
 * while `sure` is set. initialiserAvecSocket() sets it and disconnect() clears it, once the reader
 * has stopped.
 */
#include "reseau/Liaison.h"

#include "reseau/EnvoiSansAttente.h"
#include "reseau/Message.h"

#include <mutex>

namespace velmora::reseau
{
class Liaison::Lecteur : public juce::Thread
{
public:
    explicit Lecteur (Liaison& l) : juce::Thread ("Lien lecture"), liaison (l) {}
    void run() override { liaison.lire(); }

private:
    Liaison& liaison;
};

// Shared with the callbacks posted to the message thread, which may run after the
// connection is gone: they only reach it while it is still "sure".
struct Liaison::Surete
{
    explicit Surete (Liaison& l) : liaison (l) {}

    // The lock is held for the whole callback, so rendreSure (false) on another thread waits for a
    // running callback to end, and none starts after it.
    template <typename Fonction>
    void siSure (Fonction&& f)
    {
        const std::lock_guard<std::recursive_mutex> garde (verrou);
        if (sure)
            f (liaison);
    }

    void rendreSure (bool s)
    {
        const std::lock_guard<std::recursive_mutex> garde (verrou);
        sure = s;
    }

    // Recursive: a callback may disconnect its own connection.
    std::recursive_mutex verrou;
    Liaison& liaison;
    bool sure = false;
    // The two counters live here, not in Liaison, because a posted callback lowers them even when
    // the connection has since been destroyed.
    std::atomic<int> tramesEnAttente { 0 };
    std::atomic<size_t> octetsEnAttente { 0 };
};

Liaison::Liaison (bool rappels, uint32_t magiqueLien, int delaiPremierMessage)
    : rappelsSurFilMessages (rappels), magique (magiqueLien), delaiPremierMessageMs (delaiPremierMessage),
      lecteur (std::make_unique<Lecteur> (*this)), surete (std::make_shared<Surete> (*this))
{
}

Liaison::~Liaison()
{
    disconnect();
}

// Any earlier connection is dropped first, even when the port is then refused or nobody answers.
bool Liaison::connectToSocket (const juce::String& hote, int port, int delaiMs)
{
    disconnect();
    if (port <= 0 || port > 65535)
        return false;

    auto s = std::make_unique<juce::StreamingSocket>();
    if (! s->connect (hote, port, delaiMs))
        return false;
    initialiserAvecSocket (std::move (s));
    return true;
}

void Liaison::initialiserAvecSocket (std::unique_ptr<juce::StreamingSocket> socketAccepte)
{
    disconnect();
    {
        const juce::ScopedLock garde (verrouEcriture);
        socket = std::move (socketAccepte);
    }
    surete->rendreSure (true);
    // Announced before the reader starts, so connectionMade() comes ahead of the first
    // messageReceived(). Without message-thread callbacks it runs right here, on the caller's
    // thread.
    annoncer (true);
    lecteur->startThread();
}

void Liaison::disconnect()
{
    // The exit flag goes up before the socket closes: the reader then takes its failed read for a
    // requested stop, and lire() does not announce a loss.
    lecteur->signalThreadShouldExit();
    fermerSocket();
    // The reader wakes at least every 100 ms to look at its exit flag.
    lecteur->stopThread (4000);
    {
        // Released only after the reader has stopped, since lireExactement() uses `socket` without
        // the lock.
        const juce::ScopedLock garde (verrouEcriture);
        socket.reset();
    }
    // Set directly rather than through annoncer(): a deliberate disconnect makes no
    // connectionLost(), and the next connection can be announced again.
    etablieAnnoncee = false;
    surete->rendreSure (false);
}

bool Liaison::isConnected() const
{
    const juce::ScopedLock garde (verrouEcriture);
    return socket != nullptr && socket->isConnected() && lecteur->isThreadRunning();
}

bool Liaison::sendMessage (const juce::MemoryBlock& charge)
{
    const auto taille = charge.getSize();
    // Nothing has been written yet, so an oversized message is refused without closing the
    // connection.
    if (taille > message::tailleMaximale)
        return false;

    juce::MemoryBlock trame (message::tailleEntete + taille);
    const uint32_t entete[2] = { juce::ByteOrder::swapIfBigEndian (magique),
                                 juce::ByteOrder::swapIfBigEndian (static_cast<uint32_t> (taille)) };
    trame.copyFrom (entete, 0, sizeof (entete));
    if (taille > 0)
        trame.copyFrom (charge.getData(), static_cast<int> (message::tailleEntete), taille);

    // Held until the whole frame is written, so frames from two threads never mix. Another sender,
    // or disconnect(), may wait here for up to delaiEcritureMs.
    const juce::ScopedLock garde (verrouEcriture);
    if (socket == nullptr || ! socket->isConnected())
        return false;
    if (ecrireTout (trame.getData(), trame.getSize()))
        return true;

    // Part of a frame may have gone out: the stream is lost. The reader sees the socket
    // close and reports the loss.
    socket->close();
    return false;
}

void Liaison::fermerSocket()
{
    const juce::ScopedLock garde (verrouEcriture);
    if (socket != nullptr)
        socket->close();
}

bool Liaison::ecrireTout (const void* donnees, size_t taille)
{
    return envoyerSansAttente (socket->getRawSocketHandle(), donnees, taille, delaiEcritureMs);
}

void Liaison::lire()
{
    uint8_t entete[message::tailleEntete];
    std::optional<juce::uint32> echeance;
    // One deadline covers the header, the payload and any empty frames before them; it is lifted
    // after the first whole non-empty frame.
    if (delaiPremierMessageMs > 0)
        echeance = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (delaiPremierMessageMs);
    int videsDAffilee = 0;

    while (! lecteur->threadShouldExit())
    {
        if (! lireExactement (entete, sizeof (entete), echeance))
            break;

        const auto magiqueLu = juce::ByteOrder::littleEndianInt (entete);
        const auto longueur = juce::ByteOrder::littleEndianInt (entete + 4);
        // The length is checked before the payload is allocated.
        if (magiqueLu != magique || longueur > message::tailleMaximale)
            break;
        if (longueur == 0)
        {
            if (++videsDAffilee >= tramesVidesMaximum)
                break;
            continue;
        }
        videsDAffilee = 0;

        juce::MemoryBlock charge (longueur);
        if (! lireExactement (charge.getData(), longueur, echeance) || ! attendrePlace (longueur))
            break;
        echeance.reset();
        livrer (std::move (charge));
    }

    if (! lecteur->threadShouldExit())
    {
        fermerSocket();
        annoncer (false);
    }
}

bool Liaison::lireExactement (void* destination, size_t taille, std::optional<juce::uint32> echeance)
{
    auto* d = static_cast<char*> (destination);
    size_t lus = 0;
    while (lus < taille)
    {
        if (lecteur->threadShouldExit())
            return false;
        // Compared as a signed difference: the counter wraps after 49 days.
        if (echeance.has_value() && static_cast<int32_t> (*echeance - juce::Time::getMillisecondCounter()) <= 0)
            return false;
        // Short waits let the loop look at the exit flag and the deadline again even when the peer
        // sends nothing.
        const auto pret = socket->waitUntilReady (true, 100);
        if (pret < 0)
            return false;
        if (pret == 0)
            continue;
        // May return fewer bytes than asked, hence the loop: a payload of 100000 bytes takes at
        // least two reads. Zero bytes after a ready socket means that the peer has closed.
        const auto n = socket->read (d + lus, static_cast<int> (std::min<size_t> (taille - lus, 65536)), false);
        if (n <= 0)
            return false;
        lus += static_cast<size_t> (n);
    }
    return true;
}

bool Liaison::attendrePlace (size_t taille)
{
    if (! rappelsSurFilMessages)
        return true;
    // With 4000000 bytes waiting, a frame of 300000 would pass the 4194304 limit and waits for
    // callbacks to run. `taille` alone must stay within that limit, or only an exit request would
    // end the loop.
    while (surete->tramesEnAttente.load() >= tramesEnAttenteMaximum
           || surete->octetsEnAttente.load() + taille > octetsEnAttenteMaximum)
    {
        if (lecteur->threadShouldExit())
            return false;
        lecteur->wait (2);
    }
    return true;
}

void Liaison::annoncer (bool etablie)
{
    // The exchange lets only a change of state through, so the same state is never announced twice
    // in a row.
    if (etablieAnnoncee.exchange (etablie) == etablie)
        return;

    if (! rappelsSurFilMessages)
    {
        surete->siSure ([etablie] (Liaison& l) { etablie ? l.connectionMade() : l.connectionLost(); });
        return;
    }
    juce::MessageManager::callAsync ([s = surete, etablie]
    {
        s->siSure ([etablie] (Liaison& l) { etablie ? l.connectionMade() : l.connectionLost(); });
    });
}

void Liaison::livrer (juce::MemoryBlock charge)
{
    if (! rappelsSurFilMessages)
    {
        surete->siSure ([&charge] (Liaison& l) { l.messageReceived (charge); });
        return;
    }

    const auto taille = charge.getSize();
    // Counted before posting: the callback may run, and lower the counters, before callAsync() has
    // returned.
    surete->tramesEnAttente += 1;
    surete->octetsEnAttente += taille;
    auto partagee = std::make_shared<juce::MemoryBlock> (std::move (charge));
    const auto postee = juce::MessageManager::callAsync ([s = surete, partagee]
    {
        s->siSure ([&partagee] (Liaison& l) { l.messageReceived (*partagee); });
        // Outside siSure(), so the room is given back even when the callback was skipped.
        s->tramesEnAttente -= 1;
        s->octetsEnAttente -= partagee->getSize();
    });
    if (! postee)
    {
        // No callback will run for this frame, so its room is given back here; otherwise
        // attendrePlace() would count it for ever.
        surete->tramesEnAttente -= 1;
        surete->octetsEnAttente -= taille;
    }
}
} // namespace velmora::reseau
