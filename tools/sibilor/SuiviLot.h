#pragma once

#include "OptionsRendu.h"
#include "RenduFichier.h"

#include <atomic>
#include <vector>

// A batch of renders: the files shared among threads, one overall progress bar on a
// terminal, and at the end the summary, as text or as JSON.
class SuiviLot
{
public:
    SuiviLot (std::vector<RenduFichier> liste, const OptionsRendu& options);

    // Renders every file on `taches` threads, each file on a processor of its own, and
    // returns once all are done or, `arret` set, have stopped.
    void executer (size_t taches, const std::atomic<int>& arret);

    // Prints the summary (stdout) and the failures (stderr); returns the exit code:
    // 0 all rendered, else the largest code of a failed file.
    int rapporter() const;

private:
    void montrerProgression (double debut, bool effacer);
    void rapporterTexte() const;
    void rapporterTableau() const;
    void rapporterJson() const;

    std::vector<RenduFichier> liste;
    const OptionsRendu& options;
    std::vector<std::atomic<float>> avancements;
    std::vector<RenduFichier::Issue> issues;
    std::vector<std::atomic<bool>> finis;
    juce::int64 octetsTotal = 0;
    bool barreAffichee = false;
};
