#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The body of a test whose every row runs in a child: in the child, `essayer` on its
// row; in the parent, one child per row of `lignes` (each row with a `nom`), each of
// which must end well.
template <typename Ligne, typename Essai>
void chaqueLigneDansUnEnfant (const std::vector<Ligne>& lignes, Essai&& essayer)
{
    if (const auto demandee = ligneDemandee(); demandee >= 0)
    {
        ASSERT_LT (static_cast<size_t> (demandee), lignes.size());
        essayer (lignes[static_cast<size_t> (demandee)]);
        return;
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto nomComplet = std::string (test->test_suite_name()) + "." + test->name();
    for (size_t i = 0; i < lignes.size(); ++i)
    {
        const auto fin = lancer (nomComplet, static_cast<int> (i));
        EXPECT_TRUE (fin.reussie()) << lignes[i].nom << ": " << fin.resume();
    }
}
} // namespace enfant
