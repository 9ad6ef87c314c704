/*
 * Plays a bare leader that sends a real member malformed, deeply nested, oversized or endless
 * frames, and checks that the link answers, settings stay finite and waiting data stays bounded.
 * Each test opens the listening socket, creates the processor and waits for its greeting before
 * writing. A valid "mix" setting sent after the hostile bytes acts as a witness: once it is
 * applied, the member has got past them. Tirage produces random texts together with the verdict
 * expected of the decoder, which is tested first by a direct call and then over the live link.
 */
#include "OutilsReseau.h"

#include "processor/SibilorProcessor.h"
#include "reseau/Liaison.h"
#include "reseau/Message.h"
#include "parametres/ReglerValeur.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <limits>
#include <poll.h>
#include <random>
#include <set>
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
        // Dropping the previous connection first lets the same object serve again after the member
        // has been cut off.
        membre.reset();
        // The zero timeout leaves the waiting to attendre, which pumps the message thread. The
        // blocking accept is called only once a connection is pending.
        if (! essai::attendre ([&] { return ecoute.waitUntilReady (true, 0) == 1; }, delaiMs))
            return false;
        membre.reset (ecoute.waitForNextConnection());
        if (membre == nullptr)
            return false;
        // Without this, the greeting of an earlier connection would satisfy the search below.
        recu.reset();
        return essai::attendre ([&]
        {
            lireDisponible();
            // The string is built with an explicit size because the received bytes include binary
            // headers and have no terminator.
            return std::string (static_cast<const char*> (recu.getData()), recu.getSize()).find ("\"bonjour\"") != std::string::npos;
        }, 1000);
    }

    // Drains what the member sent; false once it has closed its end.
    bool lireDisponible()
    {
        while (membre != nullptr && membre->waitUntilReady (true, 0) == 1)
        {
            char tampon[65536];
            const auto n = membre->read (tampon, sizeof (tampon), false);
            // A socket that reports itself readable but yields no byte has been closed or has
            // failed; both count as the end of the connection.
            if (n <= 0)
                return false;
            recu.append (tampon, static_cast<size_t> (n));
        }
        return membre != nullptr;
    }

    bool fermeParLeMembre (int delaiMs)
    {
        // Reading goes on during the wait because the end of the stream shows only after the bytes
        // sent before it have been taken out.
        return essai::attendre ([&] { return ! lireDisponible(); }, delaiMs);
    }

    // Pumps the message thread while the member's reader takes the bytes in.
    bool ecrire (const juce::MemoryBlock& octets)
    {
        const auto* o = static_cast<const char*> (octets.getData());
        size_t fait = 0;
        essai::attendre ([&]
        {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal that
            // would end the test process. MSG_DONTWAIT gives control back when the send buffer is
            // full, so that the message thread can run before the next try.
            const auto n = ::send (membre->getRawSocketHandle(), o + fait, octets.getSize() - fait, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                fait += static_cast<size_t> (n);
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                return true;
            // A fatal error also ends the wait, so the caller learns of success only from the byte
            // count compared again after it.
            return fait == octets.getSize();
        }, 5000);
        return fait == octets.getSize();
    }

    // The listener stays open for the whole test, and only membre is replaced, which is what lets
    // the member reconnect.
    juce::StreamingSocket ecoute;
    std::unique_ptr<juce::StreamingSocket> membre;
    juce::MemoryBlock recu;
};

// Gives the value on the scale the frames use for "brut", so it compares directly with a number
// that was sent. The id must exist, since the pointer is dereferenced.
float brut (SibilorProcessor& p, const juce::String& id)
{
    return lireValeur (*p.arbre().getParameter (id));
}

juce::MemoryBlock reglerMix (int valeur)
{
    return essai::trameTexte (R"({"type":"regler","parametre":"mix","brut":)" + juce::String (valeur) + "}");
}

// The bytes travel as they are, invalid UTF-8 and nulls included, and the announced length is
// their exact count.
juce::MemoryBlock trameOctets (const std::string& octets)
{
    return essai::trame (message::magique, static_cast<juce::uint32> (octets.size()), octets.data(), octets.size());
}

// A "regler" on Threshold to -10 dB followed by `reste`, cut at the frame cap.
std::string reglerPuis (const std::string& reste)
{
    // When reste already fills the cap, the prefix pushes the text past it; the cut then drops the
    // tail, so the length stays allowed and the content is what gets tested.
    return (R"({"type":"regler","parametre":"seuil","brut":-10,)" + reste).substr (0, message::tailleMaximale);
}

// A whole, well-formed "regler" on Threshold with as many more keys as the frame cap
// allows: far more than the reader accepts, and its only fault.
std::string clesJusquAuPlafond (bool distinctes)
{
    // This opening part is a complete setting except for its brace, so if the member accepted the
    // text, the threshold would move to -10.
    std::string texte = R"({"type":"regler","parametre":"seuil","brut":-10)";
    for (int k = 0;; ++k)
    {
        // Distinct names run k0, k1, k2 and so on; otherwise the same name "a" is repeated.
        const auto cle = ",\"" + (distinctes ? "k" + std::to_string (k) : std::string ("a")) + "\":0";
        // The extra 1 keeps room for the closing brace, without which the text would be invalid
        // for another reason.
        if (texte.size() + cle.size() + 1 > message::tailleMaximale)
            break;
        texte += cle;
    }
    return texte + "}";
}

juce::MemoryBlock suite (std::initializer_list<juce::MemoryBlock> morceaux)
{
    juce::MemoryBlock tout;
    for (const auto& m : morceaux)
        tout.append (m.getData(), m.getSize());
    return tout;
}

// Random texts that mix nesting, strings in both quote kinds with brackets and escapes
// inside, and cuts. Each knows whether it is strict JSON within the link's limits, the
// only kind the member may read. Seeded: a failure replays the same way.
class Tirage
{
public:
    explicit Tirage (uint32_t graine) : hasard (graine) {}

    // lisible is the expected verdict: true when the decoder must return a message of type "x",
    // false when it must not.
    struct Texte
    {
        std::string octets;
        bool lisible;
    };

    Texte tirer()
    {
        s.clear();
        lisible = true;
        // The root object is the first element, and each name and each value adds one:
        // {"type":"x"} alone counts three.
        elements = 1;
        s += '{';
        // Reserving "type" makes a second one at the root count as a duplicate.
        std::set<std::string> pris { "type" };
        ajouterNom ("type");
        s += "\"x\"";
        ++elements;
        // The last argument is false because "type" is already written, so the next member needs a
        // comma.
        membres (1, true, pris, false);
        s += '}';
        // The total is known only now, so this limit is tested once at the end, unlike depth,
        // which is tested as containers open.
        if (elements > message::elementsMaximum)
            lisible = false;
        // A cut anywhere inside: the root object is never closed.
        if (entier (4) == 0)
        {
            // The new size runs from 1 to one less than the full size, so the opening brace stays
            // and at least the closing one is lost.
            s.resize (1 + entier (s.size() - 1));
            lisible = false;
        }
        return { s, lisible };
    }

private:
    // Returns 0 to borne - 1, so borne must not be zero. The standard fixes the sequence of
    // mt19937 but not that of its distributions, hence the plain modulo for repeatable draws.
    size_t entier (size_t borne) { return static_cast<size_t> (hasard() % borne); }

    // These are blanks that JSON allows between tokens, so they leave the verdict alone.
    void espaces()
    {
        static const char* const blancs[] = { "", "", "", " ", "\n", "\t", "\r\n " };
        s += blancs[entier (std::size (blancs))];
    }

    void ajouterNom (const std::string& nom)
    {
        espaces();
        s += '"' + nom + '"';
        espaces();
        s += ':';
        ++elements;
    }

    // Members of an object at `profondeur` (the root is 1); `garde` when the reader keeps it.
    void membres (int profondeur, bool garde, std::set<std::string>& pris, bool premier)
    {
        static const char* const connus[] = { "brut", "valeur", "parametre", "id", "nom", "piste", "type" };
        const auto nombre = entier (5);
        for (size_t k = 0; k < nombre; ++k)
        {
            // The comma is left out only before the first member of a nested object.
            if (! premier || k > 0)
                s += ',';
            std::string nom;
            bool nomGarde = false;
            switch (entier (4))
            {
                case 0:
                    nom = connus[entier (std::size (connus))];
                    // Duplicates matter only in an object the reader keeps; elsewhere the test
                    // below stops at garde and records nothing.
                    nomGarde = true;
                    // Two equal names in a kept object: the reader cannot tell which counts.
                    if (garde && ! pris.insert (nom).second)
                        lisible = false;
                    break;
                case 1:
                    // A single-quoted name.
                    espaces();
                    s += "'k'";
                    espaces();
                    s += ':';
                    ++elements;
                    lisible = false;
                    // The text is already unreadable, but a value is still written so that the
                    // damage lies in the quotes alone and the generator goes on as usual.
                    valeur (profondeur, false);
                    // This moves on to the next member, past the shared ending that would write a
                    // second name and value.
                    continue;
                default:
                    // Two names such as k12 may meet in one object without changing the verdict,
                    // because the reader skips them.
                    nom = "k" + std::to_string (entier (1000));
                    break;
            }
            ajouterNom (nom);
            // Being kept is inherited: a value counts as kept only if all the names leading to it
            // from the root are known ones.
            valeur (profondeur, garde && nomGarde);
        }
    }

    void valeur (int profondeur, bool garde)
    {
        espaces();
        ++elements;
        // Past this length or depth, containers are refused and the draw falls through to a plain
        // string, which ends the recursion.
        const auto assezLong = s.size() > 3000 || profondeur > 40;
        switch (entier (10))
        {
            case 0:
            case 1:
                if (assezLong)
                    break;
                // profondeur is the level of the enclosing container, so a container written here
                // sits one deeper.
                if (profondeur + 1 > message::profondeurMaximale)
                    lisible = false;
                {
                    // Each object has its own set, as the same name may appear in two different
                    // objects.
                    std::set<std::string> pris;
                    s += '{';
                    membres (profondeur + 1, garde, pris, true);
                    espaces();
                    s += '}';
                }
                return;
            case 2:
            case 3:
                if (assezLong)
                    break;
                if (profondeur + 1 > message::profondeurMaximale)
                    lisible = false;
                s += '[';
                for (size_t k = 0, n = entier (4); k < n; ++k)
                {
                    if (k > 0)
                        s += ',';
                    // Array items have no name of their own and take over garde, so duplicates
                    // inside an object held by a kept array still count.
                    valeur (profondeur + 1, garde);
                }
                espaces();
                s += ']';
                return;
            case 4:
            {
                // A run of brackets around one value: deep nesting at little cost.
                const auto n = 1 + entier (30);
                // The run adds 1 to 30 levels: starting at depth 1 with n = 30, the innermost
                // bracket is at 31.
                if (profondeur + static_cast<int> (n) > message::profondeurMaximale)
                    lisible = false;
                s += std::string (n, '[');
                // The string inside was counted on entry to this method, so only the brackets that
                // turned out to surround it are added: n of them.
                elements += static_cast<int> (n);
                chaine (entier (3) == 0 ? '\'' : '"');
                s += std::string (n, ']');
                return;
            }
            case 5:
                chaine ('\'');
                return;
            case 6:
            {
                // All of these are valid JSON numbers, including negative zero and 2147483648, one
                // more than a signed 32-bit integer can hold.
                static const char* const nombres[] = { "0", "-12", "3.25", "-0.5e-3", "1E+2", "123456789012", "2147483648", "-0.0" };
                s += nombres[entier (std::size (nombres))];
                return;
            }
            case 7:
            {
                static const char* const mots[] = { "true", "false", "null" };
                s += mots[entier (std::size (mots))];
                return;
            }
            default:
                break;
        }
        // Reached by the two remaining draws and by containers refused for length or depth.
        chaine ('"');
    }

    void chaine (char guillemet)
    {
        // JSON knows only double-quoted strings, so another quote condemns the text whatever the
        // string holds.
        if (guillemet != '"')
            lisible = false;
        static const struct
        {
            const char* texte;
            bool strict;
        } morceaux[] = {
            { "[", true },  { "]", true },  { "{", true },       { "}", true },          { "'", true },
            { ",", true },  { ":", true },  { "a", true },       { "\xc3\xa9", true },   { "\\\"", true },
            { "\\\\", true }, { "\\n", true }, { "\\/", true },  { "\\u00e9", true },    { "\\ud83c\\udfa4", true },
            { "\\x", false }, { "\\ud800", false }, { "\t", false }, { "\\u12z", false },
        };
        s += guillemet;
        for (size_t k = 0, n = entier (12); k < n; ++k)
        {
            const auto& m = morceaux[entier (std::size (morceaux))];
            s += m.texte;
            // One bad piece spoils the whole text, even under a name the reader skips: it must
            // check what it ignores.
            lisible = lisible && m.strict;
        }
        // Inside single quotes, a bare double quote: the same trick once more.
        if (guillemet != '"' && entier (2) == 0)
            s += '"';
        s += guillemet;
    }

    // The generator's state runs on from one text to the next, while the fields below start afresh
    // in tirer. A text therefore depends on the seed and on the draws before it.
    std::mt19937 hasard;
    std::string s;
    bool lisible = true;
    int elements = 0;
};
} // namespace

TEST (TramesHostiles, RienNePlanteNeBloqueNiNeRendUnReglageNonFini)
{
    ChefBrut chef;
    SibilorProcessor p;
    ASSERT_TRUE (chef.accepter (3000));

    const auto magique = message::magique;
    const std::string regler = R"({"type":"regler","parametre":"seuil","brut":-10})";
    // The byte 0xff occurs in no valid UTF-8 text.
    const std::string invalide = "{\"type\":\"regler\",\"parametre\":\"seuil\xff\",\"brut\":-9}";
    const std::string profond (message::tailleMaximale, '[');
    // The fixed part takes 19 bytes, 17 before the filler and 2 after it, so the text lands
    // exactly on the cap.
    const std::string plusGrande = R"({"type":"x","p":")" + std::string (message::tailleMaximale - 19, 'a') + "\"}";
    ASSERT_EQ (plusGrande.size(), message::tailleMaximale);
    // A single-quoted string hides the brackets from a guard that only knows double
    // quotes, while a parser that accepts both kinds descends into every one of them.
    const auto ruse = [] (size_t taille) { return "['\"'," + std::string (taille - 5, '['); };

    // After garde the link must survive, after coupe the member must close it, and after
    // coupeParLeChef the test closes it halfway through a frame.
    enum Issue { garde, coupe, coupeParLeChef };
    // NaN marks a row whose threshold must not move. It equals nothing, itself included, so it has
    // to be tested with isnan.
    constexpr auto inchange = std::numeric_limits<float>::quiet_NaN();
    // Some rows frame a limit from both sides: tramesVidesMaximum - 1 empty frames must leave the
    // link up, and one more must cut it.
    const struct
    {
        const char* nom;
        juce::MemoryBlock trame;
        Issue issue;
        float seuil = inchange;
    } cas[] = {
        { "charge vide", essai::trame (magique, 0, nullptr, 0), garde },
        { "UTF-8 invalide", trameOctets (invalide), garde },
        { "JSON invalide", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":)"), garde },
        { "regler coupé dans une chaîne", essai::trameTexte (R"({"type":"regler","parametre":"seu)"), garde },
        { "imbrication sur toute la taille permise", trameOctets (profond), garde },
        { "guillemet simple puis imbrication jusqu'au plafond", trameOctets (ruse (message::tailleMaximale)), garde },
        { "la même ruse dans un regler", trameOctets (reglerPuis (R"("x":)" + ruse (message::tailleMaximale))), garde },
        { "la ruse sur 200 000 crochets", trameOctets (ruse (200005)), coupe },
        { "crochets et guillemets simples dans une chaîne",
          essai::trameTexte (R"({"type":"regler","parametre":"seuil","x":"['\"[{[","brut":-11})"), garde, -11.0f },
        { "clés distinctes jusqu'au plafond", trameOctets (clesJusquAuPlafond (true)), garde },
        { "une même clé jusqu'au plafond", trameOctets (clesJusquAuPlafond (false)), garde },
        { "nom connu en double", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":-10,"brut":-20})"), garde },
        { "échappements dans les noms et le texte", essai::trameTexte (R"({"type":"regler","parametre":"se\u0075il","\u0062rut":-12.5})"), garde, -12.5f },
        { "échappement inconnu", essai::trameTexte (reglerPuis (R"("x":"\q"})")), garde },
        { "demi-paire de substitution seule", essai::trameTexte (reglerPuis (R"("x":"\ud800"})")), garde },
        { "guillemets simples", essai::trameTexte (R"({'type':'regler','parametre':'seuil','brut':-10})"), garde },
        { "regler sans valeur", essai::trameTexte (R"({"type":"regler","parametre":"seuil"})"), garde },
        { "regler à valeur nulle", essai::trameTexte (R"({"type":"regler","parametre":"seuil","valeur":null})"), garde },
        { "regler à brut nul", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":null})"), garde },
        { "regler à brut en texte", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":"-10"})"), garde },
        { "regler à brut NaN en texte", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":"NaN"})"), garde },
        { "regler à brut NaN", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":NaN})"), garde },
        { "regler à brut infini", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":-Infinity})"), garde },
        { "regler à brut hors des doubles", essai::trameTexte (R"({"type":"regler","parametre":"seuil","brut":-1e999})"), garde },
        { "plus grande trame permise", trameOctets (plusGrande), garde },
        { "octets nuls", essai::trame (magique, 4, "\0\0\0\0", 4), garde },
        { "deux trames collées dont une vide", suite ({ essai::trame (magique, 0, nullptr, 0), essai::trameTexte ("[1,2]") }), garde },
        { "trames vides d'affilée, une de moins que la limite", essai::tramesVides (Liaison::tramesVidesMaximum - 1), garde },
        { "trames vides d'affilée jusqu'à la limite", essai::tramesVides (Liaison::tramesVidesMaximum), coupe },
        { "un déluge de 4096 trames vides", essai::tramesVides (4096), coupe },
        { "mauvaise magie", essai::trame (0x4d4c4556, static_cast<juce::uint32> (regler.size()), regler.data(), regler.size()), coupe },
        { "longueur de 4 Gio", essai::trame (magique, 0xffffffffu, nullptr, 0), coupe },
        { "longueur de 2 Gio", essai::trame (magique, 0x80000000u, nullptr, 0), coupe },
        { "un octet au-dessus du plafond", essai::trame (magique, message::tailleMaximale + 1, "{}", 2), coupe },
        { "trame tronquée puis fermeture", essai::trame (magique, static_cast<juce::uint32> (regler.size()), regler.data(), 20), coupeParLeChef },
    };

    int temoin = 0;
    for (const auto& c : cas)
    {
        // Read again for each row, because an accepted setting stays: after the row that sets -11,
        // the next one must leave -11 in place.
        const auto seuilAvant = brut (p, "seuil");
        // The member may close its end before a frame it refuses has all gone out.
        const auto ecrite = chef.ecrire (c.trame);
        ASSERT_TRUE (ecrite || c.issue == coupe) << c.nom;

        if (c.issue == garde)
        {
            // The witness runs from 1 to 40 and then back to 1, so it always differs from the
            // previous one by more than the tolerance of 0.5 and a stale value cannot pass.
            temoin = temoin % 40 + 1;
            ASSERT_TRUE (chef.ecrire (reglerMix (temoin)));
            // The member's own messages are drained during the wait so that they do not pile up in
            // the socket.
            EXPECT_TRUE (essai::attendre ([&] { chef.lireDisponible(); return std::abs (brut (p, "mix") - static_cast<float> (temoin)) < 0.5f; }, 3000))
                << c.nom << ": the link no longer answers";
            EXPECT_TRUE (p.lien().estRelie()) << c.nom;
            EXPECT_FLOAT_EQ (brut (p, "seuil"), std::isnan (c.seuil) ? seuilAvant : c.seuil) << c.nom;
            continue;
        }

        // For lengths above the cap, at most two payload bytes were sent, so the member has to
        // close on the announced length alone.
        if (c.issue == coupeParLeChef)
            chef.membre->close();
        else
            EXPECT_TRUE (chef.fermeParLeMembre (1000)) << c.nom << ": the member kept a stream it cannot trust";
        // The new connection is both a check and the clean stream that the next row needs.
        EXPECT_TRUE (chef.accepter (3000)) << c.nom << ": no reconnection";
        EXPECT_FLOAT_EQ (brut (p, "seuil"), seuilAvant) << c.nom;
    }

    for (const auto* id : parametres::identifiants)
        EXPECT_TRUE (std::isfinite (brut (p, id))) << id;
}

TEST (TramesHostiles, UnDelugeEstFreineParLeLecteurSansPerteNiMemoireSansBorne)
{
    ChefBrut chef;
    SibilorProcessor p;
    ASSERT_TRUE (chef.accepter (3000));

    // 48 MiB in frames at the cap that the member must read and ignore, then a witness.
    const std::string remplissage = R"({"type":"x","p":")" + std::string (message::tailleMaximale - 19, 'a') + "\"}";
    const auto grosse = essai::trame (message::magique, message::tailleMaximale, remplissage.data(), remplissage.size());
    const auto temoin = reglerMix (37);
    // The division rounds down and counts the eight header bytes: with a cap of 1 MiB it would
    // give 47 frames, not 48.
    const auto nombre = static_cast<int> ((size_t { 48 } << 20) / grosse.getSize());
    std::atomic<size_t> ecrits { 0 };
    // echec ends the writer's loops; arret is the test's request to give up, looked at only when
    // the socket is full.
    std::atomic<bool> echec { false }, arret { false };
    // The writer uses this raw handle, so membre must stay in place until the thread is joined.
    const auto h = chef.membre->getRawSocketHandle();

    std::thread ecrivain ([&]
    {
        // The extra turn, where k equals nombre, sends the witness after the large frames.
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
                    // Waits for room for at most 100 ms, then looks at arret, so the thread can be
                    // joined even if the member has stopped reading.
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
    // This counts what the kernel accepted, so the 12 MiB bound takes in the socket buffers as
    // well as the frames held by the member.
    const auto pendantBlocage = ecrits.load();
    EXPECT_LT (pendantBlocage, size_t { 12 } << 20) << "frames pile up without bound";

    // Pumping resumes here: the waiting frames are handled, the reader starts again and the writer
    // can finish.
    const auto fini = essai::attendre ([&] { return std::abs (brut (p, "mix") - 37.0f) < 0.5f; }, 30000);
    // Must come before the join, or a writer stuck on a full socket would never end. If the
    // witness was applied, everything has been sent and the flag changes nothing.
    arret = true;
    ecrivain.join();
    EXPECT_TRUE (fini);
    EXPECT_FALSE (echec.load());
    EXPECT_EQ (ecrits.load(), static_cast<size_t> (nombre) * grosse.getSize() + temoin.getSize());
    EXPECT_TRUE (p.lien().estRelie());
}

TEST (TramesHostiles, DesTextesTiresAuHasardSontLusSIlsSontStrictsEtLeMembreTient)
{
    Tirage tirage (20261215);
    std::vector<Tirage::Texte> textes;
    int lisibles = 0;
    for (int k = 0; k < 3000; ++k)
    {
        textes.push_back (tirage.tirer());
        // This reference holds only until the next push_back, which may move the elements.
        const auto& t = textes.back();
        const auto lu = message::decoder (t.octets.data(), t.octets.size());
        // The type doubles as the sign of acceptance: a refused text must not come back as "x".
        EXPECT_EQ (message::type (lu) == "x", t.lisible) << "text " << k << ": " << t.octets;
        lisibles += t.lisible ? 1 : 0;
    }
    // The draw must give the reader both kinds to tell apart.
    EXPECT_GT (lisibles, 300);
    // With 3000 draws, these bounds ask for more than a tenth of each kind.
    EXPECT_LT (lisibles, 2700);

    ChefBrut chef;
    SibilorProcessor p;
    ASSERT_TRUE (chef.accepter (3000));
    std::vector<float> avant;
    for (const auto* id : parametres::identifiants)
        avant.push_back (brut (p, id));

    for (size_t debut = 0; debut < textes.size(); debut += 100)
    {
        juce::MemoryBlock paquet;
        // The size is the header plus the text, the same as that of the temporary frame, which
        // lives until append has copied it.
        for (auto k = debut; k < std::min (debut + 100, textes.size()); ++k)
            paquet.append (trameOctets (textes[k].octets).getData(), message::tailleEntete + textes[k].octets.size());
        ASSERT_TRUE (chef.ecrire (paquet));
    }
    ASSERT_TRUE (chef.ecrire (reglerMix (23)));
    EXPECT_TRUE (essai::attendre ([&] { chef.lireDisponible(); return std::abs (brut (p, "mix") - 23.0f) < 0.5f; }, 10000));
    EXPECT_TRUE (p.lien().estRelie());
    // avant follows the order of identifiants. Only "mix" may differ, moved by the witness; the
    // texts have type "x" and must set nothing, so equality is exact.
    for (size_t k = 0; k < avant.size(); ++k)
    {
        const juce::String id (parametres::identifiants[k]);
        EXPECT_TRUE (id == "mix" || brut (p, id) == avant[k]) << id;
    }
}
