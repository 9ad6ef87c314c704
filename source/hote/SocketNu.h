#pragma once

#include <cstdint>

namespace hote
{
// A bare TCP socket bound to 127.0.0.1:port, listening with a backlog of `attente`
// when `attente` >= 0; closed when destroyed. For the peers the framework's sockets
// cannot play (one that never accepts) and for checking that a port is free (the
// framework's listener reuses addresses, so it would take a port still in use), on
// Linux and on Windows alike.
struct SocketNu
{
    SocketNu (int port, int attente, bool reutiliser);
    ~SocketNu();
    SocketNu (const SocketNu&) = delete;
    SocketNu& operator= (const SocketNu&) = delete;

    bool ok = false;

private:
    intptr_t fd;
};
} // namespace hote
