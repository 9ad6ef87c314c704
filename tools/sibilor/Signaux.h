#pragma once

#include <atomic>
#include <csignal>
#include <thread>

// Ctrl-C, SIGTERM and SIGHUP for `sibilor render`. main() blocks them in every
// thread before any starts; a thread of this object takes them, so that the listing
// and the render threads see `arret` and stop at their next step, and the command,
// its summary printed, ends by the same signal. Create it first thing: until then
// a signal waits, blocked.
class Signaux
{
public:
    Signaux();
    ~Signaux();

    Signaux (const Signaux&) = delete;
    Signaux& operator= (const Signaux&) = delete;

    // Ends the process by the signal received, if any, as it would have ended
    // without us, once what was written to stdout and stderr is out; returns when
    // none came.
    void finir();

    // The signal received, 0 until then.
    std::atomic<int> arret { 0 };

private:
    void arreterFil();

    sigset_t attendus {};
    std::atomic<bool> fini { false };
    std::thread fil;
};
