#pragma once

#include "OptionsRendu.h"
#include "RenduFichier.h"

#include <atomic>
#include <mutex>
#include <vector>

// A batch of renders: the files shared among threads, one overall progress bar on a
// terminal, and at the end the summary, as text or as JSON.
class SuiviLot
{
public:
    SuiviLot (std::vector<RenduFichier> liste, const OptionsRendu& options);

    // Renders every file on `taches` threads, each file on a processor of its own, and
    // returns once all are done or, `arret` set, have stopped; after a stop it waits
    // less than a second, leaving a thread stuck in the system behind: the process
    // is then to end (Signaux::finir) and this object to stay alive until it does.
    void executer (size_t taches, const std::atomic<int>& arret);

    // Prints the summary (stdout) and the failures (stderr); returns the exit code:
    // 0 all rendered, else the largest code of a failed file.
    int rapporter() const;

private:
    void montrerProgression (double debut, bool effacer);
    void rapporterTexte() const;
    void rapporterTableau() const;
    void rapporterJson() const;

    // What the render threads share with the one that waits for them; held by each
    // thread, as one may outlive the wait.
    struct Partage
    {
        std::atomic<size_t> prochain { 0 };
        std::atomic<size_t> sortis { 0 };
        std::mutex verrou;
        bool abandonne = false; // the summary is being written: results come too late
    };

    std::vector<RenduFichier> liste;
    const OptionsRendu& options;
    std::vector<std::atomic<float>> avancements;
    std::vector<RenduFichier::Issue> issues;
    std::vector<std::atomic<bool>> finis;
    std::vector<juce::int64> tailles; // of the inputs, bytes, at least 1
    juce::int64 octetsTotal = 0;
    bool barreAffichee = false;
};
