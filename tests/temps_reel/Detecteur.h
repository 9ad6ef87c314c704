#pragma once

#include <atomic>
#include <cstddef>

// The C allocator and the mutex lock are interposed on glibc only, and not under the
// address sanitizer, which brings its own.
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    #define SIBILOR_DETECTEUR_MALLOC 1
#else
    #define SIBILOR_DETECTEUR_MALLOC 0
#endif

// Catches allocations, frees and mutex locks made by the current thread while a
// DansBloc is alive on it: the audio thread wraps each block in one.
namespace detecteur
{
class DansBloc
{
public:
    DansBloc() noexcept;
    ~DansBloc();
    DansBloc (const DansBloc&) = delete;
    DansBloc& operator= (const DansBloc&) = delete;
};

struct Constat
{
    int allocations = 0;
    int liberations = 0;
    int verrous = 0;
    std::size_t taillePremiere = 0;
};

Constat constat() noexcept;
void remettreAZero() noexcept;

// Whether malloc, free and pthread_mutex_lock are watched too (not just new and delete).
bool allocateurSurveille() noexcept;
} // namespace detecteur
