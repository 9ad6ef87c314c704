/*
 * Connects a real member to a bare listening socket and sends it broken, oversized or very
 * numerous frames, checking that it ignores them or closes the link as each case requires. The
 * socket listens before the processor exists, and nothing is written until the greeting has
 * arrived. After frames that must be ignored, a valid "mix" setting shows that the reader is still
 * in step with the stream. The second test writes from its own thread while the message thread
 * sleeps, to see the member hold the sender back.
 */
#include "Essais.h"

#include "processor/SibilorProcessor.h"
#include "reseau/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace velmora::reseau;

namespace
{
// A hostile leader: a bare listening socket on the leader's port, writing whatever
// bytes the test wants to the member that connects.
struct ChefBrut
{
    ChefBrut() { EXPECT_TRUE (ecoute.createListener (essai::portChef(), "127.0.0.1")); }

    // Accepts the member's next connection and reads its "bonjour".
    bool accepter (int delaiMs)
    {
        // The old connection is released first, so the same object can take the member back after
        // a cut.
        membre.reset();
        if (! essai::attendre ([&] { return ecoute.waitUntilReady (true, 0) == 1; }, delaiMs))
            return false;
        membre.reset (ecoute.waitForNextConnection());
        if (membre == nullptr)
            return false;
        // Clearing the buffer keeps an earlier greeting from passing for the new one.
        recu.reset();
        return essai::attendre ([&]
        {
            lireDisponible();
            return std::string (static_cast<const char*> (recu.getData()), recu.getSize()).find ("\"bonjour\"") != std::string::npos;
        }, 1000);
    }

    // Drains what the member sent; false once it has closed its end.
    bool lireDisponible()
    {
        // The zero timeout takes only what has already arrived, so the call never waits for more.
        while (membre != nullptr && membre->waitUntilReady (true, 0) == 1)
        {
            char tampon[65536];
            const auto n = membre->read (tampon, sizeof (tampon), false);
            // Readable with nothing to read means that the peer has closed or the socket has
            // failed.
            if (n <= 0)
                return false;
            recu.append (tampon, static_cast<size_t> (n));
        }
        return membre != nullptr;
    }

    bool fermeParLeMembre (int delaiMs)
    {
        // The wait keeps draining, since bytes sent before the close would otherwise hide it.
        return essai::attendre ([&] { return ! lireDisponible(); }, delaiMs);
    }

    // Pumps the message thread while the member's reader takes the bytes in.
    bool ecrire (const juce::MemoryBlock& octets)
    {
        const auto* o = static_cast<const char*> (octets.getData());
        size_t fait = 0;
        essai::attendre ([&]
        {
            // A full buffer returns EAGAIN at once, which lets attendre pump and try again; a
            // closed peer gives an error rather than a signal that would kill the process.
            const auto n = ::send (membre->getRawSocketHandle(), o + fait, octets.getSize() - fait, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                fait += static_cast<size_t> (n);
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                return true;
            return fait == octets.getSize();
        }, 5000);
        // The count is compared again because the wait also ends on a fatal error or after five
        // seconds.
        return fait == octets.getSize();
    }

    juce::StreamingSocket ecoute;
    std::unique_ptr<juce::StreamingSocket> membre;
    juce::MemoryBlock recu;
};

float brut (SibilorProcessor& p, const juce::String& id)
{
    auto* param = p.arbre().getParameter (id);
    // The parameter stores a position between 0 and 1; converting it gives the scale used by
    // "brut" in the frames.
    return param->convertFrom0to1 (param->getValue());
}

juce::MemoryBlock reglerMix (int valeur)
{
    return essai::trameTexte (R"({"type":"regler","parametre":"mix","brut":)" + juce::String (valeur) + "}");
}

// Joins frames into one block, so that a single call to ecrire sends them back to back.
juce::MemoryBlock suite (std::initializer_list<juce::MemoryBlock> morceaux)
{
    juce::MemoryBlock tout;
    for (const auto& m : morceaux)
        tout.append (m.getData(), m.getSize());
    return tout;
}
} // namespace

TEST (TramesHostiles, rien_ne_plante_ne_bloque_ni_ne_rend_un_reglage_non_fini)
{
    ChefBrut chef;
    SibilorProcessor p;
    ASSERT_TRUE (chef.accepter (3000));

    const auto magique = message::magique;
    const std::string regler = R"({"type":"regler","parametre":"seuil","brut":-10})";
    const std::string invalide = "{\"type\":\"regler\",\"parametre\":\"seuil\xff\",\"brut\":-9}";
    const std::string profond (message::tailleMaximale, '[');
    // The wrapping takes 19 bytes, 17 before the filler and 2 after it, which brings the text
    // exactly to the cap.
    const std::string plusGrande = R"({"type":"x","p":")" + std::string (message::tailleMaximale - 19, 'a') + "\"}";
    ASSERT_EQ (plusGrande.size(), message::tailleMaximale);

    // garde expects the link to survive, coupe expects the member to close it, and coupeParLeChef
    // has the test close it in the middle of a frame.
    enum Issue { garde, coupe, coupeParLeChef };
    const struct
    {
        const char* nom;
        juce::MemoryBlock trame;
        Issue issue;
    } cas[] = {
        { "charge vide", essai::trame (magique, 0, nullptr, 0), garde },
        { "UTF-8 invalide", essai::trame (magique, static_cast<juce::uint32> (invalide.size()), invalide.data(), invalide.size()), garde },
        { "JSON invalide", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":)"), garde },
        { "imbrication sur toute la taille permise", essai::trame (magique, message::tailleMaximale, profond.data(), profond.size()), garde },
        { "plus grande trame permise", essai::trame (magique, message::tailleMaximale, plusGrande.data(), plusGrande.size()), garde },
        { "octets nuls", essai::trame (magique, 4, "\0\0\0\0", 4), garde },
        { "deux trames collées dont une vide", suite ({ essai::trame (magique, 0, nullptr, 0), essai::trameTexte ("[1,2]") }), garde },
        { "mauvaise magie", essai::trame (0x4d4c4556, static_cast<juce::uint32> (regler.size()), regler.data(), regler.size()), coupe },
        { "longueur de 4 Gio", essai::trame (magique, 0xffffffffu, nullptr, 0), coupe },
        { "longueur de 2 Gio", essai::trame (magique, 0x80000000u, nullptr, 0), coupe },
        { "un octet au-dessus du plafond", essai::trame (magique, message::tailleMaximale + 1, "{}", 2), coupe },
        { "trame tronquée puis fermeture", essai::trame (magique, static_cast<juce::uint32> (regler.size()), regler.data(), 20), coupeParLeChef },
    };

    int temoin = 0;
    for (const auto& c : cas)
    {
        const auto seuilAvant = brut (p, "seuil");
        // Every row must go out in full, even one that makes the member cut; those frames are a
        // few dozen bytes at most.
        ASSERT_TRUE (chef.ecrire (c.trame)) << c.nom;

        if (c.issue == garde)
        {
            // Goes from 1 to 40 and starts over, so each witness differs from the last and an old
            // value cannot pass for it.
            temoin = temoin % 40 + 1;
            ASSERT_TRUE (chef.ecrire (reglerMix (temoin)));
            // The witness follows the hostile frame in the same stream, so seeing it applied shows
            // that the reader found the right frame boundary.
            EXPECT_TRUE (essai::attendre ([&] { chef.lireDisponible(); return std::abs (brut (p, "mix") - static_cast<float> (temoin)) < 0.5f; }, 3000))
                << c.nom << ": the link no longer answers";
            EXPECT_TRUE (p.lien().estRelie()) << c.nom;
            EXPECT_FLOAT_EQ (brut (p, "seuil"), seuilAvant) << c.nom;
            continue;
        }

        // Here only 20 bytes of the announced payload were sent, so the member is left waiting
        // when the connection ends.
        if (c.issue == coupeParLeChef)
            chef.membre->close();
        else
            EXPECT_TRUE (chef.fermeParLeMembre (1000)) << c.nom << ": the member kept a stream it cannot trust";
        // A cut must not be final: the member has to come back by itself, and the next row uses
        // this new connection.
        EXPECT_TRUE (chef.accepter (3000)) << c.nom << ": no reconnection";
        EXPECT_FLOAT_EQ (brut (p, "seuil"), seuilAvant) << c.nom;
    }

    for (const auto* id : parametres::identifiants)
        EXPECT_TRUE (std::isfinite (brut (p, id))) << id;
}

TEST (TramesHostiles, un_deluge_est_freine_par_le_lecteur_sans_perte_ni_memoire_sans_borne)
{
    ChefBrut chef;
    SibilorProcessor p;
    ASSERT_TRUE (chef.accepter (3000));

    // 48 frames of 1 MiB each that the member must read and ignore, then a witness.
    const std::string remplissage = R"({"type":"x","p":")" + std::string (message::tailleMaximale - 19, 'a') + "\"}";
    const auto grosse = essai::trame (message::magique, message::tailleMaximale, remplissage.data(), remplissage.size());
    const auto temoin = reglerMix (37);
    constexpr int nombre = 48;
    std::atomic<size_t> ecrits { 0 };
    std::atomic<bool> echec { false }, arret { false };
    // The thread works on the raw handle, so membre must not be replaced before the join.
    const auto h = chef.membre->getRawSocketHandle();

    std::thread ecrivain ([&]
    {
        // The last turn, with k equal to 48, sends the witness instead of a large frame.
        for (int k = 0; k <= nombre && ! echec; ++k)
        {
            const auto& bloc = k < nombre ? grosse : temoin;
            const auto* o = static_cast<const char*> (bloc.getData());
            for (size_t fait = 0; fait < bloc.getSize() && ! echec;)
            {
                const auto n = ::send (h, o + fait, bloc.getSize() - fait, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                {
                    fait += static_cast<size_t> (n);
                    ecrits += static_cast<size_t> (n);
                }
                else if (errno == EAGAIN || errno == EWOULDBLOCK)
                {
                    // The pause lasts at most 100 ms before arret is read, which keeps the join
                    // from hanging on a member that no longer reads.
                    pollfd attente { h, POLLOUT, 0 };
                    ::poll (&attente, 1, 100);
                    echec = arret.load();
                }
                else
                    echec = true;
            }
        }
    });

    // The message thread is busy elsewhere: the reader stops reading once a few MiB
    // wait for it, and TCP makes the writer wait.
    juce::Thread::sleep (1500);
    // Bytes in the socket buffers are included, so the bound is on all that was accepted while the
    // message thread slept.
    const auto pendantBlocage = ecrits.load();
    EXPECT_LT (pendantBlocage, size_t { 12 } << 20) << "frames pile up without bound";

    // attendre pumps the message thread again, which frees the reader and, through TCP, the
    // writer.
    const auto fini = essai::attendre ([&] { return std::abs (brut (p, "mix") - 37.0f) < 0.5f; }, 30000);
    // Raised before the join to release a writer still blocked; one that has sent everything no
    // longer looks at it.
    arret = true;
    ecrivain.join();
    EXPECT_TRUE (fini);
    EXPECT_FALSE (echec.load());
    // The total is 48 large frames with their headers plus the witness, so a write that stopped
    // short would show here.
    EXPECT_EQ (ecrits.load(), static_cast<size_t> (nombre) * grosse.getSize() + temoin.getSize());
    EXPECT_TRUE (p.lien().estRelie());
}
