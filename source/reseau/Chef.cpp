#include "reseau/Chef.h"

#include "reseau/Message.h"

namespace velmora::reseau
{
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
    ecoute = std::move (s);
    startThread();
    return true;
}

bool Chef::estDemarre() const noexcept
{
    return ecoute != nullptr;
}

void Chef::arreter()
{
    signalThreadShouldExit();
    if (ecoute != nullptr)
        ecoute->close(); // wakes accept()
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
        std::unique_ptr<juce::StreamingSocket> accepte (ecoute->waitForNextConnection());
        if (accepte == nullptr || threadShouldExit())
            break;

        auto client = std::make_unique<Client> (*this);
        client->initialiserAvecSocket (std::move (accepte));
        const juce::ScopedLock garde (verrou);
        connexions.add (client.release());
    }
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
    : Liaison (true, message::magique), chef (proprietaire)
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
