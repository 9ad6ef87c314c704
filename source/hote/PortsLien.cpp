#include "hote/PortsLien.h"

#include "hote/Environnement.h"
#include "hote/SocketNu.h"
#include "reseau/Membre.h"

#include <random>
#include <string>

namespace hote
{
namespace
{
bool portLibre (int port)
{
    return SocketNu (port, -1, false).ok;
}

// Every port of the range is checked: a member goes through all of them, and one taken
// by another program would answer in the leader's place.
int choisirPortBase()
{
    std::random_device alea;
    std::uniform_int_distribution<int> tirage (20000, 60000);
    for (int essai = 0; essai < 500; ++essai)
    {
        const auto base = tirage (alea);
        bool libres = true;
        for (int k = 0; k < velmora::reseau::Membre::nombrePorts && libres; ++k)
            libres = portLibre (base + k);
        if (libres)
        {
            definirEnvironnement ("VELMORA_PORT_ESSAI", std::to_string (base));
            return base;
        }
    }
    return 0;
}
} // namespace

int portBase()
{
    static const int base = choisirPortBase();
    return base;
}
} // namespace hote
