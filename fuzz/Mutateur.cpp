// A bounded random mutator for the fuzz targets, so that they run in every build
// (g++ included) for a fixed number of inputs. It replays the seed corpus, then feeds
// the target mutations of it: bit flips, random and boundary bytes, insertions,
// deletions, duplicated runs and splices of two seeds. The sequence depends only on
// the seed (--graine), so a failure found in CI replays the same way; an input that
// kills the process is also written to the --ecrire-echec file for --rejouer.
//
//   fuzz_<name> [--essais N] [--graine S] [--taille-max N] [--ecrire-echec FILE] CORPUS...
//   fuzz_<name> --rejouer FILE
//
// Built with clang's libFuzzer instead, the target's own entry point is driven by
// libFuzzer and this file is left out.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* donnees, size_t taille);
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv) __attribute__ ((weak));
extern "C" void __sanitizer_set_death_callback (void (*rappel)()) __attribute__ ((weak));

namespace
{
using Octets = std::vector<uint8_t>;

Octets lireFichier (const std::filesystem::path& chemin)
{
    std::ifstream flux (chemin, std::ios::binary);
    return Octets (std::istreambuf_iterator<char> (flux), {});
}

std::vector<Octets> lireCorpus (const std::vector<std::string>& chemins)
{
    std::vector<Octets> corpus;
    for (const auto& chemin : chemins)
    {
        if (std::filesystem::is_directory (chemin))
        {
            std::vector<std::filesystem::path> fichiers;
            for (const auto& entree : std::filesystem::directory_iterator (chemin))
                if (entree.is_regular_file())
                    fichiers.push_back (entree.path());
            std::sort (fichiers.begin(), fichiers.end()); // the same order on every machine
            for (const auto& fichier : fichiers)
                corpus.push_back (lireFichier (fichier));
        }
        else if (std::filesystem::is_regular_file (chemin))
        {
            corpus.push_back (lireFichier (chemin));
        }
    }
    if (corpus.empty())
        corpus.emplace_back();
    return corpus;
}

class Mutateur
{
public:
    Mutateur (uint64_t graine, size_t taille) : hasard (graine), tailleMax (taille) {}

    Octets muter (const std::vector<Octets>& corpus)
    {
        auto entree = corpus[entier (corpus.size())];
        const auto nombre = 1 + entier (8);
        for (size_t i = 0; i < nombre; ++i)
            muterUneFois (entree, corpus);
        if (entree.size() > tailleMax)
            entree.resize (tailleMax);
        return entree;
    }

private:
    size_t entier (size_t borne) { return borne == 0 ? 0 : static_cast<size_t> (hasard() % borne); }
    uint8_t octet() { return static_cast<uint8_t> (hasard()); }

    uint8_t octetLimite()
    {
        static constexpr uint8_t limites[] = { 0x00, 0x01, 0x7f, 0x80, 0xff, 0xfe, '<', '>', '"', '\'', '[', '{', '&', '#', ';', '\\' };
        return limites[entier (std::size (limites))];
    }

    void muterUneFois (Octets& e, const std::vector<Octets>& corpus)
    {
        switch (entier (8))
        {
            case 0: if (! e.empty()) e[entier (e.size())] ^= static_cast<uint8_t> (1u << entier (8)); break;
            case 1: if (! e.empty()) e[entier (e.size())] = octet(); break;
            case 2: if (! e.empty()) e[entier (e.size())] = octetLimite(); break;
            case 3:
            {
                const auto n = 1 + entier (16);
                Octets ajout (n);
                for (auto& o : ajout) o = entier (2) ? octet() : octetLimite();
                e.insert (e.begin() + static_cast<std::ptrdiff_t> (entier (e.size() + 1)), ajout.begin(), ajout.end());
                break;
            }
            case 4:
            {
                if (e.empty()) break;
                const auto debut = entier (e.size());
                const auto n = 1 + entier (std::min<size_t> (e.size() - debut, 64));
                e.erase (e.begin() + static_cast<std::ptrdiff_t> (debut), e.begin() + static_cast<std::ptrdiff_t> (debut + n));
                break;
            }
            case 5:
            {
                // A run repeated many times: deep nesting, long tokens, huge counts.
                if (e.empty()) break;
                const auto debut = entier (e.size());
                const auto n = 1 + entier (std::min<size_t> (e.size() - debut, 8));
                const Octets motif (e.begin() + static_cast<std::ptrdiff_t> (debut), e.begin() + static_cast<std::ptrdiff_t> (debut + n));
                const auto fois = 1 + entier (entier (2) ? 8 : 4096);
                Octets ajout;
                for (size_t i = 0; i < fois && ajout.size() < tailleMax; ++i)
                    ajout.insert (ajout.end(), motif.begin(), motif.end());
                e.insert (e.begin() + static_cast<std::ptrdiff_t> (debut), ajout.begin(), ajout.end());
                break;
            }
            case 6:
            {
                // Splice: the head of this input, the tail of another seed.
                const auto& autre = corpus[entier (corpus.size())];
                e.resize (entier (e.size() + 1));
                if (! autre.empty())
                    e.insert (e.end(), autre.begin() + static_cast<std::ptrdiff_t> (entier (autre.size())), autre.end());
                break;
            }
            default:
            {
                // A 32-bit boundary value over four bytes: sizes, counts, lengths.
                static constexpr uint32_t valeurs[] = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffff0, 0x10000, 100000000 };
                if (e.size() < 4) break;
                const auto v = valeurs[entier (std::size (valeurs))];
                const auto position = entier (e.size() - 3);
                const bool grosBoutiste = entier (2) == 1;
                for (size_t i = 0; i < 4; ++i)
                    e[position + i] = static_cast<uint8_t> (v >> (8 * (grosBoutiste ? 3 - i : i)));
                break;
            }
        }
    }

    std::mt19937_64 hasard;
    size_t tailleMax;
};

// The input under test, written out only when the process dies on it: writing it
// before every call would cost a file write per input.
struct EntreeEnCours
{
    const char* chemin = nullptr;
    const uint8_t* donnees = nullptr;
    size_t taille = 0;
};
EntreeEnCours enCours;

// Async-signal-safe: plain system calls on data prepared before the crash.
void ecrireEntreeEnCours()
{
    if (enCours.chemin == nullptr || enCours.donnees == nullptr)
        return;
    const int fd = ::open (enCours.chemin, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (size_t ecrit = 0; ecrit < enCours.taille;)
    {
        const auto n = ::write (fd, enCours.donnees + ecrit, enCours.taille - ecrit);
        if (n <= 0)
            break;
        ecrit += static_cast<size_t> (n);
    }
    ::close (fd);
}

extern "C" void surSignalFatal (int signal)
{
    ecrireEntreeEnCours();
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void garderLesEntreesFatales (const std::string& chemin)
{
    if (chemin.empty())
        return;
    enCours.chemin = chemin.c_str();
    for (const int signal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGALRM })
        std::signal (signal, surSignalFatal);
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback (ecrireEntreeEnCours);
}
} // namespace

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    long long essais = 10000;
    uint64_t graine = 1;
    size_t tailleMax = 1 << 20;
    std::string echec = "fuzz-echec.bin";
    std::vector<std::string> chemins;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool suivant = i + 1 < argc;
        if (a == "--essais" && suivant) essais = std::atoll (argv[++i]);
        else if (a == "--graine" && suivant) graine = std::strtoull (argv[++i], nullptr, 10);
        else if (a == "--taille-max" && suivant) tailleMax = std::strtoull (argv[++i], nullptr, 10);
        else if (a == "--ecrire-echec" && suivant) echec = argv[++i];
        else if (a == "--rejouer" && suivant)
        {
            const auto entree = lireFichier (argv[++i]);
            return LLVMFuzzerTestOneInput (entree.data(), entree.size());
        }
        else chemins.push_back (a);
    }

    garderLesEntreesFatales (echec);
    const auto corpus = lireCorpus (chemins);
    for (const auto& entree : corpus)
    {
        enCours.donnees = entree.data();
        enCours.taille = entree.size();
        LLVMFuzzerTestOneInput (entree.data(), entree.size());
    }

    Mutateur mutateur (graine, tailleMax);
    for (long long n = 0; n < essais; ++n)
    {
        const auto entree = mutateur.muter (corpus);
        enCours.donnees = entree.data();
        enCours.taille = entree.size();
        LLVMFuzzerTestOneInput (entree.data(), entree.size());
        enCours.donnees = nullptr;
    }
    std::printf ("%zu graines et %lld mutations sans défaut\n", corpus.size(), essais);
    return 0;
}
