#pragma once

#include <string>

// Runs one row of a table in a child process, a copy of this test program, so that a
// row that aborts or hangs the process (a damaged state given to a hosted plug-in)
// fails that row, not the whole program.
namespace enfant
{
struct Fin
{
    bool aTemps = false; // false: killed after the limit
    int code = -1;       // the exit status, when it exited
    int signal = 0;      // the signal that ended it, if one did
    std::string sortie;  // what it wrote, for the failure message

    bool reussie() const { return aTemps && signal == 0 && code == 0; }
    std::string resume() const;
};

// Runs the test `nomComplet` ("Suite.test") alone in a copy of this program, with the
// row's index in its environment; waits at most `limiteSecondes`.
Fin lancer (const std::string& nomComplet, int ligne, double limiteSecondes = 240.0);

// The row this process runs when it is such a child, otherwise -1.
int ligneDemandee();
} // namespace enfant
