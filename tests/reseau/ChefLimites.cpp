#include "OutilsReseau.h"

#include "reseau/Liaison.h"
#include "reseau/Message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#if defined(_WIN32)
 #include <winsock2.h>
 #include <windows.h>
 #include <tlhelp32.h>
#else
 #include <dirent.h>
 #include <fstream>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

using namespace velmora::reseau;

// What keeps the leader serving when peers misbehave in number or in silence: a cap on
// members, silent connections dropped, empty frames bounded, accept failures survived,
// and a dead listening socket said out loud.
namespace
{
std::unique_ptr<juce::StreamingSocket> connecter (int port)
{
    auto s = std::make_unique<juce::StreamingSocket>();
    if (! s->connect ("127.0.0.1", port, 2000))
        return nullptr;
    return s;
}

bool estBienvenue (const juce::MemoryBlock& trame)
{
    if (trame.getSize() <= message::tailleEntete)
        return false;
    const auto* o = static_cast<const char*> (trame.getData());
    return message::type (message::decoder (o + message::tailleEntete, trame.getSize() - message::tailleEntete)) == "bienvenue";
}

// One send that never waits: the count of bytes taken, 0 when the peer takes none
// now, -1 once it has closed.
long envoyerCeQuiPasse (juce::StreamingSocket& s, const char* o, size_t taille)
{
#if defined(_WIN32)
    // Winsock has no per-call flag: the socket is non-blocking for this send only.
    const auto socket = static_cast<SOCKET> (s.getRawSocketHandle());
    u_long nonBloquante = 1;
    ::ioctlsocket (socket, FIONBIO, &nonBloquante);
    const auto n = ::send (socket, o, static_cast<int> (std::min<size_t> (taille, 1u << 20)), 0);
    const auto attendrait = n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK;
    nonBloquante = 0;
    ::ioctlsocket (socket, FIONBIO, &nonBloquante);
#else
    const auto n = ::send (s.getRawSocketHandle(), o, taille, MSG_NOSIGNAL | MSG_DONTWAIT);
    const auto attendrait = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
#endif
    return n > 0 ? static_cast<long> (n) : (attendrait ? 0 : -1);
}

// Writes what the peer takes, pumping the message thread; false once the peer has
// closed before all went out.
bool ecrire (juce::StreamingSocket& s, const juce::MemoryBlock& octets)
{
    const auto* o = static_cast<const char*> (octets.getData());
    size_t fait = 0;
    essai::attendre ([&]
    {
        while (fait < octets.getSize())
        {
            const auto n = envoyerCeQuiPasse (s, o + fait, octets.getSize() - fait);
            if (n > 0)
                fait += static_cast<size_t> (n);
            else
                return n < 0;
        }
        return true;
    }, 10000);
    return fait == octets.getSize();
}

// All a bare connection receives until the peer closes it or the delay ends.
struct Reponse
{
    juce::MemoryBlock octets;
    bool fermee = false;
};

Reponse ecouterJusquALaFin (juce::StreamingSocket& s, int delaiMs)
{
    Reponse r;
    essai::attendre ([&]
    {
        for (;;)
        {
            const auto pret = s.waitUntilReady (true, 0);
            if (pret == 0)
                return false;
            char c[4096];
            const auto n = pret < 0 ? -1 : s.read (c, sizeof (c), false);
            if (n <= 0)
                return r.fermee = true;
            r.octets.append (c, static_cast<size_t> (n));
        }
    }, delaiMs);
    return r;
}

juce::MemoryBlock mesures()
{
    return essai::trameTexte (R"({"type":"mesures"})");
}

int nombreDeFils()
{
#if defined(_WIN32)
    int n = 0;
    const auto vue = ::CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    if (vue == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 fil {};
    fil.dwSize = sizeof fil;
    for (auto encore = ::Thread32First (vue, &fil); encore; encore = ::Thread32Next (vue, &fil))
        n += fil.th32OwnerProcessID == ::GetCurrentProcessId() ? 1 : 0;
    ::CloseHandle (vue);
    return n;
#else
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
#endif
}

#if ! defined(_WIN32)

// Shuts down, from outside, the socket with which process `pid` listens on `port`, as a
// failing network stack would: the listener hangs up and accept() fails with EINVAL.
// False when no such socket was found or reaching into the process is not permitted.
bool couperEcoute (pid_t pid, int port)
{
    const auto pidfd = static_cast<int> (::syscall (SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return false;
    bool coupee = false;
    if (auto* dossier = ::opendir (("/proc/" + std::to_string (pid) + "/fd").c_str()))
    {
        while (const auto* entree = ::readdir (dossier))
        {
            const auto fd = static_cast<int> (::syscall (SYS_pidfd_getfd, pidfd, std::atoi (entree->d_name), 0));
            if (fd < 0)
                continue;
            int ecoute = 0;
            socklen_t taille = sizeof (ecoute);
            sockaddr_in adresse {};
            socklen_t tailleAdresse = sizeof (adresse);
            if (::getsockopt (fd, SOL_SOCKET, SO_ACCEPTCONN, &ecoute, &taille) == 0 && ecoute == 1
                && ::getsockname (fd, reinterpret_cast<sockaddr*> (&adresse), &tailleAdresse) == 0
                && adresse.sin_family == AF_INET && ntohs (adresse.sin_port) == port)
                coupee = ::shutdown (fd, SHUT_RD) == 0 || coupee;
            ::close (fd);
        }
        ::closedir (dossier);
    }
    ::close (pidfd);
    return coupee;
}

// The child of this process running the tool (its name is the tool's file name, cut
// to the kernel's 15 characters).
pid_t enfantOutil()
{
    const auto nom = juce::File (SIBILOR_OUTIL).getFileName().substring (0, 15);
    for (const auto& d : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // pid (comm) state ppid ...
        std::string ligne;
        std::getline (std::ifstream (d.getChildFile ("stat").getFullPathName().toStdString()), ligne);
        const auto stat = juce::String (ligne);
        const auto apres = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto parent = juce::StringArray::fromTokens (apres, " ", "")[1].getIntValue();
        if (parent == ::getpid() && stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false) == nom)
            return static_cast<pid_t> (d.getFileName().getIntValue());
    }
    return -1;
}

// A connection welcomed by the leader, tried again as a plug-in's link does while the
// leader turns it away: right after a burst is closed, its places come free only once
// the leader has seen each connection go, and a member that comes sooner meets the cap.
std::unique_ptr<juce::StreamingSocket> entrerCommeUnMembre (int delaiMs)
{
    std::unique_ptr<juce::StreamingSocket> bienvenu;
    essai::attendre ([&]
    {
        auto s = connecter (essai::portChef());
        if (s != nullptr && estBienvenue (essai::lireTrame (*s, 5000)))
            bienvenu = std::move (s);
        else
            juce::Thread::sleep (100);
        return bienvenu != nullptr;
    }, delaiMs);
    return bienvenu;
}

// The tool as a leader on portChef() for `dureeS` seconds, with at most `descripteurs`
// open files when above zero.
bool lancerOutil (juce::ChildProcess& outil, int descripteurs, int dureeS)
{
    juce::StringArray ligne { "/bin/sh", "-c", "exec \"$0\" \"$@\"" };
    if (descripteurs > 0)
        ligne.set (2, "ulimit -n " + juce::String (descripteurs) + " && " + ligne[2]);
    ligne.addArray ({ SIBILOR_OUTIL, "chef", "--port", juce::String (essai::portChef()), "--duree", juce::String (dureeS) });
    if (! outil.start (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // Listening once a connection is welcomed.
    return entrerCommeUnMembre (10000) != nullptr;
}

bool attendreFin (juce::ChildProcess& outil, int delaiMs)
{
    return essai::attendre ([&] { return ! outil.isRunning(); }, delaiMs);
}
#endif
} // namespace

TEST (ChefLimites, AuDelaDuPlafondLaConnexionEstFermeeSansBienvenueNiFilEtLaPlaceSeReprend)
{
    essai::ChefEssai chef;
    const auto filsAvant = nombreDeFils();

    std::vector<std::unique_ptr<juce::StreamingSocket>> membres;
    for (int k = 0; k < Chef::membresMaximum; ++k)
    {
        membres.push_back (connecter (essai::portChef()));
        ASSERT_NE (membres.back(), nullptr) << "member " << k;
        ASSERT_TRUE (estBienvenue (essai::lireTrame (*membres.back(), 5000))) << "member " << k;
        ASSERT_TRUE (ecrire (*membres.back(), mesures())) << "member " << k;
    }
    ASSERT_TRUE (essai::attendre ([&] { return chef.chef.fiches().size() == static_cast<size_t> (Chef::membresMaximum); }, 10000));

    // Kept open on this side: a leader that gave each a thread would still hold them.
    std::vector<std::unique_ptr<juce::StreamingSocket>> refusees;
    for (int k = 0; k < 100; ++k)
    {
        refusees.push_back (connecter (essai::portChef()));
        ASSERT_NE (refusees.back(), nullptr) << "connection " << Chef::membresMaximum + k;
        const auto r = ecouterJusquALaFin (*refusees.back(), 5000);
        ASSERT_TRUE (r.fermee && r.octets.isEmpty())
            << "connection " << Chef::membresMaximum + k << ": closed " << r.fermee << ", " << r.octets.getSize() << " bytes";
    }
    EXPECT_LE (nombreDeFils(), filsAvant + Chef::membresMaximum + 4);
    EXPECT_EQ (chef.chef.fiches().size(), static_cast<size_t> (Chef::membresMaximum));

    membres.front()->close();
    ASSERT_TRUE (essai::attendre ([&] { return chef.chef.fiches().size() == static_cast<size_t> (Chef::membresMaximum - 1); }, 5000));
    auto suivant = connecter (essai::portChef());
    ASSERT_NE (suivant, nullptr);
    EXPECT_TRUE (estBienvenue (essai::lireTrame (*suivant, 5000))) << "the place freed is given again";
}

TEST (ChefLimites, UneConnexionQuiNARienDitATempsEstLacheeEtCelleQuiAParleReste)
{
    essai::ChefEssai chef;
    const struct
    {
        const char* nom;
        juce::MemoryBlock octets;
    } cas[] = {
        { "rien", {} },
        { "des trames vides", essai::tramesVides (3) },
        { "une trame commencée", essai::trame (message::magique, 20, "{\"type\"", 7) },
    };

    auto bavard = connecter (essai::portChef());
    ASSERT_NE (bavard, nullptr);
    ASSERT_TRUE (ecrire (*bavard, mesures()));
    std::vector<std::unique_ptr<juce::StreamingSocket>> muettes;
    for (const auto& c : cas)
    {
        muettes.push_back (connecter (essai::portChef()));
        ASSERT_NE (muettes.back(), nullptr) << c.nom;
        ASSERT_TRUE (c.octets.isEmpty() || ecrire (*muettes.back(), c.octets)) << c.nom;
    }

    for (size_t k = 0; k < muettes.size(); ++k)
    {
        const auto r = ecouterJusquALaFin (*muettes[k], Chef::delaiPremierMessageMs + 10000);
        EXPECT_TRUE (r.fermee) << cas[k].nom << ": still held";
        EXPECT_TRUE (estBienvenue (r.octets)) << cas[k].nom << ": welcomed first";
    }

    ASSERT_TRUE (estBienvenue (essai::lireTrame (*bavard, 1000)));
    EXPECT_EQ (bavard->waitUntilReady (true, 0), 0) << "the member that spoke was dropped too";
    const auto depuis = chef.recus.size();
    ASSERT_TRUE (ecrire (*bavard, mesures()));
    EXPECT_GE (chef.attendreType ("mesures", depuis, 3000), 0);
    EXPECT_EQ (chef.chef.fiches().size(), 1u);
}

TEST (ChefLimites, DesTramesVidesDAffileeCoupentLaConnexionAvantLeMessageQuiSuit)
{
    essai::ChefEssai chef;
    const struct
    {
        const char* nom;
        int vides;
        bool gardee;
    } cas[] = {
        { "une de moins que la limite", Liaison::tramesVidesMaximum - 1, true },
        { "la limite", Liaison::tramesVidesMaximum, false },
        { "un déluge de 4096, qui tient dans les tampons de la socket", 4096, false },
    };

    for (const auto& c : cas)
    {
        auto s = connecter (essai::portChef());
        ASSERT_NE (s, nullptr) << c.nom;
        ASSERT_TRUE (estBienvenue (essai::lireTrame (*s, 5000))) << c.nom;

        auto octets = essai::tramesVides (c.vides);
        octets.append (mesures().getData(), mesures().getSize());
        const auto depuis = chef.recus.size();
        // The leader may close before all has gone out.
        const auto ecrit = ecrire (*s, octets);

        if (c.gardee)
        {
            EXPECT_TRUE (ecrit) << c.nom;
            EXPECT_GE (chef.attendreType ("mesures", depuis, 5000), 0) << c.nom;
            EXPECT_EQ (s->waitUntilReady (true, 0), 0) << c.nom << ": dropped";
            continue;
        }
        EXPECT_TRUE (ecouterJusquALaFin (*s, 5000).fermee) << c.nom << ": still held";
        essai::pomper (200);
        EXPECT_EQ (chef.nombre ("mesures", depuis), 0) << c.nom;
    }
}

// What follows reaches into the listening socket through Linux's pidfd, and the
// tool (Linux's alone) as a process: the Windows build runs the tests above.
#if ! defined(_WIN32)
TEST (ChefLimites, UneSocketDEcouteEnPanneEstDiteEtLeChefRepart)
{
    essai::ChefEssai chef;
    EXPECT_TRUE (chef.chef.panneEcoute().isEmpty());
    if (! couperEcoute (::getpid(), essai::portChef()))
        GTEST_SKIP() << "this system does not let a process reach its own sockets through pidfd_getfd";

    EXPECT_TRUE (essai::attendre ([&] { return chef.chef.panneEcoute().isNotEmpty(); }, 5000));
    ASSERT_TRUE (chef.demarrer());
    EXPECT_TRUE (chef.chef.panneEcoute().isEmpty());
    auto s = connecter (essai::portChef());
    ASSERT_NE (s, nullptr);
    EXPECT_TRUE (estBienvenue (essai::lireTrame (*s, 5000)));
}

TEST (OutilChef, UneRafaleAuDelaDesDescripteursLaisseEntrerLeMembreSuivant)
{
    const struct
    {
        const char* nom;
        int descripteurs;
    } cas[] = {
        { "128 descripteurs : le plafond de membres arrive avant", 128 },
        { "40 descripteurs : accept échoue avant le plafond", 40 },
    };

    for (const auto& c : cas)
    {
        // The leader listens long enough for the burst, its settling and the member's
        // welcome on a loaded machine; 20 s was once too short under a full parallel suite.
        juce::ChildProcess outil;
        ASSERT_TRUE (lancerOutil (outil, c.descripteurs, 45)) << c.nom;

        std::vector<std::unique_ptr<juce::StreamingSocket>> rafale;
        for (int k = 0; k < 200; ++k)
        {
            rafale.push_back (connecter (essai::portChef()));
            ASSERT_NE (rafale.back(), nullptr) << c.nom << ", connection " << k;
        }
        // Until the leader has taken all it could: no connection answered (welcomed or
        // closed) for a second.
        const auto repondues = [&]
        {
            int n = 0;
            for (auto& s : rafale)
                n += s->waitUntilReady (true, 0) != 0 ? 1 : 0;
            return n;
        };
        int avant = -1;
        auto depuis = juce::Time::getMillisecondCounter();
        essai::attendre ([&]
        {
            if (const auto n = repondues(); n != avant)
                avant = n, depuis = juce::Time::getMillisecondCounter();
            return juce::Time::getMillisecondCounter() - depuis > 1000;
        }, 8000);
        rafale.clear();

        auto membre = entrerCommeUnMembre (25000);
        ASSERT_NE (membre, nullptr) << c.nom << ": the member after the burst is not welcomed";
        ASSERT_TRUE (ecrire (*membre, essai::trameTexte (R"({"type":"bonjour","id":"fedcba98765432100123456789abcdef","plugin":"Sibilor","version":"1.0.0"})")));

        ASSERT_TRUE (attendreFin (outil, 75000)) << c.nom;
        const auto sortie = outil.readAllProcessOutput();
        EXPECT_EQ (outil.getExitCode(), 0u) << c.nom << "\n" << sortie;
        EXPECT_TRUE (sortie.contains ("+ membre 1 : Sibilor 1.0.0")) << c.nom << "\n" << sortie;
        EXPECT_TRUE (sortie.contains ("id fedcba98765432100123456789abcdef")) << c.nom << "\n" << sortie;
    }
}

TEST (OutilChef, DitPourquoiLEcouteACesseEtRend1)
{
    juce::ChildProcess outil;
    ASSERT_TRUE (lancerOutil (outil, 0, 30));
    const auto pid = enfantOutil();
    ASSERT_GT (pid, 0);
    if (! couperEcoute (pid, essai::portChef()))
    {
        outil.kill();
        GTEST_SKIP() << "this system does not let a process reach its child's sockets through pidfd_getfd";
    }

    ASSERT_TRUE (attendreFin (outil, 10000)) << "the tool went on after its listening socket failed";
    const auto sortie = outil.readAllProcessOutput();
    EXPECT_EQ (outil.getExitCode(), 1u) << sortie;
    EXPECT_TRUE (sortie.contains (juce::String::fromUTF8 ("sibilor chef : l'écoute sur 127.0.0.1:") + juce::String (essai::portChef())
                                  + juce::String::fromUTF8 (" a cessé")))
        << sortie;
}
#endif
