#include "reseau/Chef.h"

#include "reseau/Message.h"

#include <cerrno>

#if ! JUCE_WINDOWS
 #include <cstring>
 #include <fcntl.h>
 #include <poll.h>
#endif

namespace velmora::reseau
{
namespace
{
#if JUCE_WINDOWS
int attendreConnexion (juce::StreamingSocket& ecoute, int delaiMs)
{
    return ecoute.waitUntilReady (true, delaiMs);
}

void rendreNonBloquante (juce::StreamingSocket&) {}

juce::String panneDAccept()
{
    return {};
}
#else
// 1 when a connection waits, 0 when none came within delaiMs, -1 when the listening
// socket itself has failed (a hang-up or an error on it would otherwise wake the poll
// at once, for ever).
int attendreConnexion (juce::StreamingSocket& ecoute, int delaiMs)
{
    pollfd attente { ecoute.getRawSocketHandle(), POLLIN, 0 };
    const auto n = ::poll (&attente, 1, delaiMs);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    if (n == 0)
        return 0;
    return (attente.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 ? -1 : 1;
}

// A connection reset between the poll and the accept must not leave accept() blocked
// where the exit flag is never looked at.
void rendreNonBloquante (juce::StreamingSocket& ecoute)
{
    const auto h = ecoute.getRawSocketHandle();
    ::fcntl (h, F_SETFL, ::fcntl (h, F_GETFL) | O_NONBLOCK);
}

// Right after a failed accept: empty when trying again later may work (no descriptor or
// memory left, a connection aborted in the queue, nothing there after all), else why the
// listening socket is unusable.
juce::String panneDAccept()
{
    const auto erreur = errno;
    if (erreur == EBADF || erreur == EINVAL || erreur == ENOTSOCK || erreur == EOPNOTSUPP || erreur == EFAULT)
        return "accept : " + juce::String::fromUTF8 (std::strerror (erreur));
    return {};
}
#endif
} // namespace

Chef::Chef() : juce::Thread ("Chef Velmora")
{
}

Chef::~Chef()
{
    arreter();
}

bool Chef::demarrer (int port)
{
    arreter();
    auto s = std::make_unique<juce::StreamingSocket>();
    if (port <= 0 || port > 65535 || ! s->createListener (port, "127.0.0.1"))
        return false;
    rendreNonBloquante (*s);
    ecoute = std::move (s);
    {
        const juce::ScopedLock garde (verrou);
        panne.clear();
    }
    startThread();
    return true;
}

bool Chef::estDemarre() const noexcept
{
    return ecoute != nullptr;
}

juce::String Chef::panneEcoute() const
{
    const juce::ScopedLock garde (verrou);
    return panne;
}

void Chef::arreter()
{
    // The accepting thread looks at its exit flag at least every pauseApresEchecMs.
    signalThreadShouldExit();
    stopThread (4000);
    ecoute.reset();

    juce::OwnedArray<Client> anciennes;
    {
        const juce::ScopedLock garde (verrou);
        anciennes.swapWith (connexions);
    }
    anciennes.clear();
    registre.clear();
}

void Chef::run()
{
    while (! threadShouldExit())
    {
        const auto pret = attendreConnexion (*ecoute, pauseApresEchecMs);
        if (threadShouldExit())
            break;
        if (pret < 0)
        {
            tomberEnPanne (juce::String::fromUTF8 ("la socket d'écoute ne répond plus"));
            break;
        }
        if (pret > 0 && ! accepter())
            break;
    }
}

bool Chef::accepter()
{
    errno = 0;
    std::unique_ptr<juce::StreamingSocket> accepte (ecoute->waitForNextConnection());
    if (accepte == nullptr)
    {
        const auto raison = panneDAccept();
        if (raison.isNotEmpty())
        {
            tomberEnPanne (raison);
            return false;
        }
        // What made it fail (no descriptor left) may well hold a while yet: trying again
        // at once would spin on the connection still waiting.
        wait (pauseApresEchecMs);
        return true;
    }

    {
        const juce::ScopedLock garde (verrou);
        // Only this thread adds: the count cannot grow before the add below.
        if (connexions.size() >= membresMaximum)
            return true; // closed as `accepte` goes
    }
    auto client = std::make_unique<Client> (*this);
    client->initialiserAvecSocket (std::move (accepte));
    const juce::ScopedLock garde (verrou);
    connexions.add (client.release());
    return true;
}

void Chef::tomberEnPanne (const juce::String& raison)
{
    const juce::ScopedLock garde (verrou);
    panne = raison;
}

std::vector<FicheMembre> Chef::fiches() const
{
    std::vector<FicheMembre> liste;
    for (const auto& [client, f] : registre)
        liste.push_back (f);
    std::sort (liste.begin(), liste.end(), [] (const auto& a, const auto& b) { return a.numero < b.numero; });
    return liste;
}

const FicheMembre* Chef::fiche (int numero) const
{
    for (const auto& [client, f] : registre)
        if (f.numero == numero)
            return &f;
    return nullptr;
}

bool Chef::envoyer (int numero, const juce::var& message)
{
    return envoyerCharge (numero, message::encoder (message));
}

bool Chef::envoyerCharge (int numero, const juce::MemoryBlock& charge)
{
    for (const auto& [client, f] : registre)
        if (f.numero == numero)
            return client->sendMessage (charge);
    return false;
}

bool Chef::regler (int numero, const juce::String& parametre, double valeur, bool estBrut)
{
    return envoyer (numero, message::objet ({ { "type", "regler" },
                                               { "parametre", parametre },
                                               { estBrut ? "brut" : "valeur", valeur } }));
}

void Chef::recevoir (Client& client, const juce::MemoryBlock& charge)
{
    auto& f = registre[&client];
    if (f.numero == 0)
        f.numero = prochainNumero++;
    f.instant = juce::Time::getMillisecondCounter();

    const auto recu = message::decoder (charge);
    const auto genre = message::type (recu);
    if (genre == "bonjour")
    {
        f.id = recu.getProperty ("id", {}).toString();
        f.plugin = recu.getProperty ("plugin", {}).toString();
        f.role = recu.getProperty ("role", {}).toString();
        f.version = recu.getProperty ("version", {}).toString();
        f.piste = recu.getProperty ("piste", {}).toString();
        f.logiciel = recu.getProperty ("logiciel", {}).toString();
        f.parametres = recu.getProperty ("parametres", {});
    }
    else if (genre == "parametres")
        f.parametres = recu.getProperty ("parametres", {});
    else if (genre == "piste")
        f.piste = recu.getProperty ("piste", {}).toString();
    else
        f.dernierMessage = recu;

    if (surMessage)
        surMessage (f.numero, recu); // may change the records: `f` is not used after it
    if (changement)
        changement();
}

void Chef::perdre (Client& client)
{
    registre.erase (&client);
    if (changement)
        changement();

    // We are inside the client's own callback: it leaves the list now and is deleted on
    // a later turn of the loop, by the call that owns it, whether or not the leader
    // still exists then.
    std::shared_ptr<Client> aSupprimer;
    {
        const juce::ScopedLock garde (verrou);
        if (connexions.contains (&client))
            aSupprimer.reset (connexions.removeAndReturn (connexions.indexOf (&client)));
    }
    if (aSupprimer != nullptr)
        juce::MessageManager::callAsync ([aSupprimer] {});
}

Chef::Client::Client (Chef& proprietaire)
    : Liaison (true, message::magique, Chef::delaiPremierMessageMs), chef (proprietaire)
{
}

Chef::Client::~Client()
{
    disconnect();
}

void Chef::Client::connectionMade()
{
    sendMessage (message::encoder (message::objet ({ { "type", "bienvenue" } })));
}

void Chef::Client::connectionLost()
{
    chef.perdre (*this);
}

void Chef::Client::messageReceived (const juce::MemoryBlock& charge)
{
    chef.recevoir (*this, charge);
}
} // namespace velmora::reseau
