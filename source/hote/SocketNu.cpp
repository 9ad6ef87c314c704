/*
 * Opens and binds a loopback TCP socket in the constructor and closes it in the destructor.
 * Callers learn of a failure from ok, which stays false until bind, and listen when asked for,
 * have succeeded.
 */
#include "hote/SocketNu.h"

#if defined(_WIN32)
 #include <winsock2.h>
#else
 #include <arpa/inet.h>
 #include <netinet/in.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

namespace hote
{
SocketNu::SocketNu (int port, int attente, bool reutiliser)
{
#if defined(_WIN32)
    // Ports may be chosen before the framework has started Winsock.
    static const bool winsock = []
    {
        // The static initialiser runs this once per process, before the first socket.
        WSADATA donnees;
        return ::WSAStartup (MAKEWORD (2, 2), &donnees) == 0;
    }();
    (void) winsock;
#endif
    const auto s = ::socket (AF_INET, SOCK_STREAM, 0);
    // Stored before the check below, so after a failure the destructor sees the invalid value and
    // closes nothing.
    fd = static_cast<intptr_t> (s);
#if defined(_WIN32)
    if (s == INVALID_SOCKET)
        return;
#else
    if (s < 0)
        return;
#endif
    if (reutiliser)
    {
        const int oui = 1;
        ::setsockopt (s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&oui), sizeof (oui));
    }
    sockaddr_in adresse {};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons (static_cast<uint16_t> (port));
    adresse.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ok = ::bind (s, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)) == 0
      && (attente < 0 || ::listen (s, attente) == 0);
}

SocketNu::~SocketNu()
{
#if defined(_WIN32)
    if (static_cast<SOCKET> (fd) != INVALID_SOCKET)
        ::closesocket (static_cast<SOCKET> (fd));
#else
    if (fd >= 0)
        ::close (static_cast<int> (fd));
#endif
}
} // namespace hote
