#pragma once

#include "reseau/Liaison.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmora::reseau
{
// What the leader knows of one member.
struct FicheMembre
{
    int numero = 0;
    juce::String id;
    juce::String plugin;
    juce::String role;
    juce::String version;
    juce::String piste;
    juce::String logiciel;
    juce::var parametres;
    // The latest message of any other type ("mesures", …).
    juce::var dernierMessage;
    juce::uint32 instant = 0;
};

// The leader's end of the link: accepts members on a loopback port, welcomes each one,
// and keeps a record per member. The analyser plays this role; the tool and the tests
// use this one. Records live on the message thread, where every callback runs.
// Each connection has its reading thread, so their number is capped: past
// membresMaximum a connection is accepted and closed at once, without a welcome (the
// link has no refusal message). A connection that says nothing within
// delaiPremierMessageMs is dropped. A failed accept (no descriptor left, a connection
// reset in the queue) is tried again after pauseApresEchecMs; only the listening socket's
// own failure ends the accepting, and panneEcoute() then says why.
class Chef : private juce::Thread
{
public:
    Chef();
    ~Chef() override;

    // Listens on 127.0.0.1:port; false when the port cannot be bound.
    bool demarrer (int port);
    // Stops listening and drops every member.
    void arreter();
    bool estDemarre() const noexcept;
    // Empty while listening normally; why the listening stopped, once it has. Any thread.
    juce::String panneEcoute() const;

    static constexpr int membresMaximum = 64;
    static constexpr int delaiPremierMessageMs = 5000;
    static constexpr int pauseApresEchecMs = 100;

    // Called on the message thread after each message and each loss.
    std::function<void()> changement;
    // Each decoded message with its member's number, before `changement` (message thread).
    std::function<void (int, const juce::var&)> surMessage;

    // The records, by member number. Message thread.
    std::vector<FicheMembre> fiches() const;
    const FicheMembre* fiche (int numero) const;

    // Sends to the member numbered `numero`; false when it is unknown or the send failed.
    bool envoyer (int numero, const juce::var& message);
    // A payload sent as it is, in one frame.
    bool envoyerCharge (int numero, const juce::MemoryBlock& charge);
    // A "regler": brut when `estBrut`, else valeur. Message thread.
    bool regler (int numero, const juce::String& parametre, double valeur, bool estBrut);

    class Client;

private:
    void run() override;
    // Takes the next waiting connection; false when the listening socket has failed.
    bool accepter();
    void tomberEnPanne (const juce::String& raison);
    void recevoir (Client& client, const juce::MemoryBlock& charge);
    void perdre (Client& client);

    std::unique_ptr<juce::StreamingSocket> ecoute;
    // Guards `connexions` and `panne`: the accepting thread appends, the message thread removes.
    juce::CriticalSection verrou;
    juce::OwnedArray<Client> connexions;
    juce::String panne;
    std::map<Client*, FicheMembre> registre;
    int prochainNumero = 1;

    JUCE_DECLARE_NON_COPYABLE (Chef)
};

class Chef::Client : public Liaison
{
public:
    explicit Client (Chef& proprietaire);
    ~Client() override;

    void connectionMade() override;
    void connectionLost() override;
    void messageReceived (const juce::MemoryBlock& charge) override;

private:
    Chef& chef;
};
} // namespace velmora::reseau
