#include "Signaux.h"

#include <ctime>
#include <initializer_list>

Signaux::Signaux()
{
    sigemptyset (&attendus);
    for (auto s : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&attendus, s);
    fil = std::thread ([this]
    {
        // A bounded wait, so that the destructor is never kept waiting longer.
        const timespec pas { 0, 100'000'000 };
        while (! fini.load())
            if (const auto s = ::sigtimedwait (&attendus, nullptr, &pas); s > 0)
            {
                arret.store (s);
                return;
            }
    });
}

Signaux::~Signaux()
{
    arreterFil();
}

void Signaux::arreterFil()
{
    fini.store (true);
    if (fil.joinable())
        fil.join();
}

void Signaux::finir()
{
    arreterFil();
    if (const auto s = arret.load(); s != 0)
    {
        std::signal (s, SIG_DFL);
        ::pthread_sigmask (SIG_UNBLOCK, &attendus, nullptr);
        std::raise (s);
    }
}
