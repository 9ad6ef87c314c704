// Replaces every global operator new and delete, and (on glibc) interposes the C
// allocator and pthread_mutex_lock, so that a thread flagged as running an audio block
// is caught allocating, freeing or locking. Other threads go through untouched.
#include "Detecteur.h"

#include <cstdlib>
#include <new>

#include <pthread.h>

namespace detecteur
{
namespace
{
// Per thread and constant-initialised, so the hooks below can read it on any thread, even before a
// constructor has run.
thread_local bool drapeau = false;
// These counters are shared by the whole process, so one thread can read what another recorded;
// two threads flagged at once would add up in the same totals.
std::atomic<int> nombreAllocations { 0 };
std::atomic<int> nombreLiberations { 0 };
std::atomic<int> nombreVerrous { 0 };
std::atomic<std::size_t> taillePremiere { 0 };

void allocation (std::size_t taille) noexcept
{
    if (! drapeau)
        return;
    // fetch_add returns the count before the increment, so only the first allocation since the
    // last reset stores its size: requests of 64 then 16 bytes leave a count of 2 and
    // taillePremiere at 64.
    if (nombreAllocations.fetch_add (1) == 0)
        taillePremiere = taille;
}

void liberation (void* p) noexcept
{
    // Releasing a null pointer does nothing, so it is not counted.
    if (drapeau && p != nullptr)
        ++nombreLiberations;
}
} // namespace

// The flag is a bool, not a depth, so do not nest two of these on one thread: the end of the inner
// one would stop the watch for the outer.
DansBloc::DansBloc() noexcept { drapeau = true; }
DansBloc::~DansBloc() { drapeau = false; }

Constat constat() noexcept
{
    // Four separate loads, not one snapshot: read them once no flagged thread is still counting.
    return { nombreAllocations.load(), nombreLiberations.load(), nombreVerrous.load(), taillePremiere.load() };
}

void remettreAZero() noexcept
{
    // Zeroing this count also lets the next allocation record its size as the first.
    nombreAllocations = 0;
    nombreLiberations = 0;
    nombreVerrous = 0;
    taillePremiere = 0;
}

bool allocateurSurveille() noexcept { return SIBILOR_DETECTEUR_MALLOC != 0; }
} // namespace detecteur

#if SIBILOR_DETECTEUR_MALLOC
extern "C"
{
// The hooks forward to these names because a call to malloc or free from here would come back into
// the hooks.
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;
void __libc_free (void*) noexcept;
// glibc exports the real lock a second time under this old versioned name only.
int verrouReel (pthread_mutex_t*) noexcept;
__asm__ (".symver verrouReel, __pthread_mutex_lock@GLIBC_2.2.5");

void* malloc (std::size_t taille) noexcept
{
    detecteur::allocation (taille);
    return __libc_malloc (taille);
}

void* calloc (std::size_t nombre, std::size_t taille) noexcept
{
    detecteur::allocation (nombre * taille);
    return __libc_calloc (nombre, taille);
}

void* realloc (void* p, std::size_t taille) noexcept
{
    // Counted as one allocation whether the block grows, shrinks or moves, and never as a release.
    detecteur::allocation (taille);
    return __libc_realloc (p, taille);
}

void* aligned_alloc (std::size_t alignement, std::size_t taille) noexcept
{
    detecteur::allocation (taille);
    return __libc_memalign (alignement, taille);
}

void* memalign (std::size_t alignement, std::size_t taille) noexcept
{
    detecteur::allocation (taille);
    return __libc_memalign (alignement, taille);
}

int posix_memalign (void** p, std::size_t alignement, std::size_t taille) noexcept
{
    detecteur::allocation (taille);
    *p = __libc_memalign (alignement, taille);
    // The result is an error number, and a null pointer counts as success when zero bytes were
    // asked for.
    return *p != nullptr || taille == 0 ? 0 : 12; // ENOMEM
}

void free (void* p) noexcept
{
    detecteur::liberation (p);
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* verrou) noexcept
{
    // Counted before the real call, so a lock is recorded whether or not it has to wait.
    if (detecteur::drapeau)
        ++detecteur::nombreVerrous;
    return verrouReel (verrou);
}
}

namespace
{
// Going straight to __libc_malloc keeps one new from being counted twice. Zero becomes 1 because
// operator new must return a non-null pointer even for an empty request.
void* prendre (std::size_t taille) noexcept { return __libc_malloc (taille == 0 ? 1 : taille); }
void* prendreAligne (std::size_t taille, std::align_val_t a) noexcept
{
    return __libc_memalign (static_cast<std::size_t> (a), taille == 0 ? 1 : taille);
}
void rendre (void* p) noexcept { __libc_free (p); }
} // namespace
#else
namespace
{
void* prendre (std::size_t taille) noexcept { return std::malloc (taille == 0 ? 1 : taille); }
void* prendreAligne (std::size_t taille, std::align_val_t a) noexcept
{
    const auto alignement = static_cast<std::size_t> (a);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc may require: 40 bytes
    // aligned on 32 give 71 / 32 = 2, hence 64.
    return std::aligned_alloc (alignement, (taille + alignement - 1) / alignement * alignement);
}
void rendre (void* p) noexcept { std::free (p); }
} // namespace
#endif

namespace
{
void* nouveau (std::size_t taille)
{
    detecteur::allocation (taille);
    if (auto* p = prendre (taille))
        return p;
    throw std::bad_alloc();
}

void* nouveauAligne (std::size_t taille, std::align_val_t a)
{
    detecteur::allocation (taille);
    if (auto* p = prendreAligne (taille, a))
        return p;
    throw std::bad_alloc();
}

// One body serves every operator delete, since plain and aligned blocks are both released by the
// same free; the size and alignment arguments are not needed.
void effacer (void* p) noexcept
{
    detecteur::liberation (p);
    rendre (p);
}
} // namespace

void* operator new (std::size_t taille) { return nouveau (taille); }
void* operator new[] (std::size_t taille) { return nouveau (taille); }
// Does not go through nouveau, whose exception would end the program on leaving a noexcept
// function; failure comes back as null.
void* operator new (std::size_t taille, const std::nothrow_t&) noexcept
{
    detecteur::allocation (taille);
    return prendre (taille);
}
void* operator new[] (std::size_t taille, const std::nothrow_t&) noexcept
{
    detecteur::allocation (taille);
    return prendre (taille);
}
void* operator new (std::size_t taille, std::align_val_t a) { return nouveauAligne (taille, a); }
void* operator new[] (std::size_t taille, std::align_val_t a) { return nouveauAligne (taille, a); }
void* operator new (std::size_t taille, std::align_val_t a, const std::nothrow_t&) noexcept
{
    detecteur::allocation (taille);
    return prendreAligne (taille, a);
}
void* operator new[] (std::size_t taille, std::align_val_t a, const std::nothrow_t&) noexcept
{
    detecteur::allocation (taille);
    return prendreAligne (taille, a);
}

void operator delete (void* p) noexcept { effacer (p); }
void operator delete[] (void* p) noexcept { effacer (p); }
void operator delete (void* p, std::size_t) noexcept { effacer (p); }
void operator delete[] (void* p, std::size_t) noexcept { effacer (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { effacer (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { effacer (p); }
void operator delete (void* p, std::align_val_t) noexcept { effacer (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { effacer (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { effacer (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { effacer (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { effacer (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { effacer (p); }
