#pragma once

#include <cstddef>

namespace velmora::reseau
{
// Writes `taille` bytes whole to a connected stream socket (a raw handle, as the
// framework's sockets give it), giving up after delaiMs in all: a peer that stops
// reading must not hold the writing thread for longer. False when the bytes could not
// all be written in time or the peer has gone; part of them may then have gone out.
// A peer that has gone never raises SIGPIPE.
bool envoyerSansAttente (int socket, const void* donnees, size_t taille, int delaiMs);
} // namespace velmora::reseau
