#include "reseau/EnvoiSansAttente.h"

#include <juce_core/juce_core.h>

#include <algorithm>

#if JUCE_WINDOWS
 #include <winsock2.h>
#else
 #include <cerrno>
 #include <poll.h>
 #include <sys/socket.h>
#endif

namespace velmora::reseau
{
namespace
{
// Milliseconds left before `limite`, or 0 once it has passed. A counter that seems to
// be further away than the whole delay has wrapped round: the time is up.
int reste (juce::uint32 limite, int delaiMs)
{
    const auto r = static_cast<int> (limite - juce::Time::getMillisecondCounter());
    return r > 0 && r <= delaiMs ? r : 0;
}
} // namespace

bool envoyerSansAttente (int socket, const void* donnees, size_t taille, int delaiMs)
{
    const auto* p = static_cast<const char*> (donnees);
    const auto limite = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (delaiMs);
    size_t ecrits = 0;

#if JUCE_WINDOWS
    // Winsock has no per-call non-blocking flag, and switching the socket itself to
    // non-blocking would disturb the thread that reads it: each blocking send is given
    // the time left instead. Windows raises no SIGPIPE.
    const auto s = static_cast<SOCKET> (socket);
    while (ecrits < taille)
    {
        const auto r = reste (limite, delaiMs);
        if (r == 0)
            return false;
        const auto delai = static_cast<DWORD> (r);
        if (::setsockopt (s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*> (&delai), sizeof delai) != 0)
            return false;
        const auto morceau = static_cast<int> (std::min<size_t> (taille - ecrits, 1u << 30));
        const auto n = ::send (s, p + ecrits, morceau, 0);
        if (n <= 0)
            return false; // a timed-out send leaves the socket unusable: the caller closes it
        ecrits += static_cast<size_t> (n);
    }
    return true;
#else
    while (ecrits < taille)
    {
        // MSG_NOSIGNAL: a peer that has gone must not kill the host with SIGPIPE.
        const auto n = ::send (socket, p + ecrits, taille - ecrits, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            ecrits += static_cast<size_t> (n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        {
            const auto r = reste (limite, delaiMs);
            if (r == 0)
                return false;
            pollfd attente { socket, POLLOUT, 0 };
            if (::poll (&attente, 1, std::min (r, 100)) < 0 && errno != EINTR)
                return false;
            continue;
        }
        return false;
    }
    return true;
#endif
}
} // namespace velmora::reseau
