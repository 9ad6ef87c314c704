#include "Signaux.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <iostream>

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
        // The summary is in the streams' buffers, which a signal's end would drop.
        std::cout.flush();
        std::cerr.flush();
        std::fflush (nullptr);
        std::signal (s, SIG_DFL);
        ::pthread_sigmask (SIG_UNBLOCK, &attendus, nullptr);
        std::raise (s);
    }
}
