/*
 * Runs a command to its end, collecting its output and exit code, and switches this process's
 * working directory around the call because the child inherits it.
 */
#include "Processus.h"

namespace essai
{
Resultat lancer (const juce::StringArray& ligne, int flux, int delaiMs, const juce::File& dossier)
{
    // A child process starts in its parent's working directory.
    const auto avant = juce::File::getCurrentWorkingDirectory();
    if (dossier != juce::File())
        dossier.setAsCurrentWorkingDirectory();
    juce::ChildProcess processus;
    Resultat r;
    if (processus.start (ligne, flux))
    {
        // The output is read before the wait: a child that fills its pipe with nobody reading
        // would block and never finish.
        r.sortie = juce::String::fromUTF8 (processus.readAllProcessOutput().toRawUTF8());
        if (processus.waitForProcessToFinish (delaiMs))
            r.code = static_cast<int> (processus.getExitCode());
        else
            processus.kill();
    }
    avant.setAsCurrentWorkingDirectory();
    return r;
}
} // namespace essai
