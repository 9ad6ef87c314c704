#include "OutilsReseau.h"

#include "processor/SibilorProcessor.h"
#include "reseau/Liaison.h"
#include "reseau/Message.h"

#include <gtest/gtest.h>

namespace
{
// A listening socket on a loopback port that never accepts. With `engorger`, its
// backlog is filled first, so that further connection attempts hang until their
// time-out instead of completing.
struct EcouteMuette
{
    EcouteMuette (int port, bool engorger) : ecoute (port, engorger ? 0 : 16, true)
    {
        ok = ecoute.ok;
        for (int k = 0; engorger && k < 4; ++k)
        {
            auto s = std::make_unique<juce::StreamingSocket>();
            if (s->connect ("127.0.0.1", port, 100))
                bouchons.push_back (std::move (s));
        }
    }

    // Members go in reverse order: the listening socket closes before the connections.
    std::vector<std::unique_ptr<juce::StreamingSocket>> bouchons;
    hote::SocketNu ecoute;
    bool ok = false;
};

double detruire (std::unique_ptr<SibilorProcessor>& p)
{
    const auto debut = juce::Time::getMillisecondCounterHiRes();
    p.reset();
    return juce::Time::getMillisecondCounterHiRes() - debut;
}

// A bare connection, to see how a send to a peer that never reads ends.
struct LiaisonNue : velmora::reseau::Liaison
{
    LiaisonNue() : Liaison (true, velmora::reseau::message::magique) {}
    ~LiaisonNue() override { disconnect(); }
    void connectionMade() override {}
    void connectionLost() override { perdue = true; }
    void messageReceived (const juce::MemoryBlock&) override {}
    bool perdue = false;
};
} // namespace

TEST (Arret, DetruireUnProcesseurRelieRendLaMainDansLesDelais)
{
    essai::ChefEssai chef;
    auto p = std::make_unique<SibilorProcessor>();
    essai::preparer (*p);
    ASSERT_GE (chef.attendreType ("bonjour", 0, 3000), 0);
    essai::jouer (*p, 0.1f, 400); // the measurement thread is sending too
    EXPECT_LT (detruire (p), 3500.0);
    EXPECT_TRUE (essai::attendre ([&] { return chef.chef.fiches().empty(); }, 1000));
}

TEST (Arret, DetruirePendantUneTentativeDeConnexionRendLaMainDansLesDelais)
{
    // Every port of the cycle hangs for the whole 250 ms time-out.
    std::vector<std::unique_ptr<EcouteMuette>> ports;
    for (int k = 0; k < 6; ++k)
    {
        ports.push_back (std::make_unique<EcouteMuette> (hote::portBase() + k, true));
        ASSERT_TRUE (ports.back()->ok);
    }
    for (const auto attente : { 0, 120, 700 })
    {
        auto p = std::make_unique<SibilorProcessor>();
        essai::pomper (attente);
        EXPECT_FALSE (p->lien().estRelie());
        EXPECT_LT (detruire (p), 3500.0) << "after " << attente << " ms";
    }
}

TEST (Arret, UnChefQuiNeLitNiNeRepondNeRetientPersonne)
{
    // The kernel completes the handshake; nobody ever accepts, reads or answers.
    EcouteMuette muet (essai::portChef(), false);
    ASSERT_TRUE (muet.ok);
    auto p = std::make_unique<SibilorProcessor>();
    essai::preparer (*p);
    ASSERT_TRUE (essai::attendre ([&] { return p->lien().estRelie(); }, 3000));
    essai::jouer (*p, 0.1f, 700);
    EXPECT_LT (detruire (p), 3500.0);

    // A send that cannot get through gives up, ends the connection and reports it.
    LiaisonNue liaison;
    ASSERT_TRUE (liaison.connectToSocket ("127.0.0.1", essai::portChef(), 250));
    const juce::MemoryBlock pleine (velmora::reseau::message::tailleMaximale, true);
    double plusLong = 0.0;
    bool envoye = true;
    for (size_t k = 0; k < (size_t { 64 } << 20) / pleine.getSize() && envoye; ++k)
    {
        const auto debut = juce::Time::getMillisecondCounterHiRes();
        envoye = liaison.sendMessage (pleine);
        plusLong = std::max (plusLong, juce::Time::getMillisecondCounterHiRes() - debut);
    }
    EXPECT_FALSE (envoye) << "64 MiB went to a peer that reads nothing";
    EXPECT_LT (plusLong, velmora::reseau::Liaison::delaiEcritureMs + 500.0);
    EXPECT_TRUE (essai::attendre ([&] { return liaison.perdue; }, 1000));
    EXPECT_FALSE (liaison.isConnected());
}
