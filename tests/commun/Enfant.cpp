/*
 * Runs the current test program again as a child process, filtered to one test, with the row
 * number passed in an environment variable and the output sent to a temporary file. The caller
 * gets back a Fin telling whether the child ended in time, with what status, and what it wrote.
 * ligneDemandee reads the same variable, which is how one executable knows whether it is the
 * parent or a child. The launch is written twice, with CreateProcessW on Windows and posix_spawn
 * elsewhere, and both read the file only once the child has ended.
 */
#include "Enfant.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <thread>
 #include <unistd.h>

// POSIX leaves the declaration of environ to the program.
extern char** environ;
#endif

namespace enfant
{
namespace
{
constexpr const char* variableLigne = "SIBILOR_LIGNE_ENFANT";
} // namespace

std::string Fin::resume() const
{
    std::string texte;
    // The time limit is tested first: a child killed at the limit on POSIX also carries SIGKILL in
    // `signal`, and would otherwise read as one that crashed by itself.
    if (! aTemps)
        texte = "the child did not end in time (killed)";
#if ! JUCE_WINDOWS
    else if (signal != 0)
        texte = "the child was ended by signal " + std::to_string (signal) + " (" + strsignal (signal) + ")";
#endif
    else
        texte = "the child exited with " + std::to_string (code);
    return texte + "; its output:\n" + sortie;
}

#if JUCE_WINDOWS
// Windows has no signals: an abort or a fault ends the child with an exit status of
// its own (3, or the exception's code such as 0xC0000005), which `code` carries.
Fin lancer (const std::string& nomComplet, int ligne, double limiteSecondes)
{
    // The defaults already describe a failure: an early return leaves aTemps false and code at -1,
    // so reussie() is false and the error text put in `sortie` reaches the test's message.
    Fin fin;
    const auto programme = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto journal = juce::File::createTempFile (".enfant");

    // Windows takes the whole command line as one string, so the program's path is quoted in case
    // a folder name holds a space.
    std::wstring commande = (juce::String ("\"") + programme + "\" --gtest_filter=" + juce::String (nomComplet)).toWideCharPointer();

    // This process's environment without any row of its own, then the child's row.
    const auto nomVariable = juce::String (variableLigne) + "=";
    std::wstring environnement;
    if (auto* bloc = ::GetEnvironmentStringsW())
    {
        // The block is a run of null-terminated strings ended by an empty one, so each step skips
        // the text and its terminator.
        for (auto* e = bloc; *e != L'\0'; e += std::wcslen (e) + 1)
            if (! juce::String (e).startsWith (nomVariable))
                environnement.append (e).push_back (L'\0');
        ::FreeEnvironmentStringsW (bloc);
    }
    environnement.append ((nomVariable + juce::String (ligne)).toWideCharPointer()).push_back (L'\0');
    // A second null ends the block: for row 3 its tail is SIBILOR_LIGNE_ENFANT=3, a null, then
    // this one.
    environnement.push_back (L'\0');

    // TRUE makes the file's handle inheritable; together with the TRUE given to CreateProcessW, it
    // lets the child write to a handle the parent opened.
    SECURITY_ATTRIBUTES heritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    const auto sortie = ::CreateFileW (journal.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &heritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (sortie == INVALID_HANDLE_VALUE)
    {
        fin.sortie = "CreateFile: error " + std::to_string (::GetLastError());
        return fin;
    }
    STARTUPINFOW demarrage {};
    demarrage.cb = sizeof demarrage;
    demarrage.dwFlags = STARTF_USESTDHANDLES;
    demarrage.hStdOutput = sortie;
    demarrage.hStdError = sortie;
    PROCESS_INFORMATION processus {};
    // CreateProcessW may write into its command-line buffer, hence the modifiable string and
    // data() rather than a constant.
    const auto lance = ::CreateProcessW (programme.toWideCharPointer(), commande.data(), nullptr, nullptr, TRUE,
                                         CREATE_UNICODE_ENVIRONMENT, environnement.data(), nullptr, &demarrage, &processus);
    ::CloseHandle (sortie);
    if (! lance)
    {
        fin.sortie = "CreateProcess: error " + std::to_string (::GetLastError());
        return fin;
    }
    ::CloseHandle (processus.hThread);

    // A generous limit: the machine may be loaded.
    if (::WaitForSingleObject (processus.hProcess, static_cast<DWORD> (limiteSecondes * 1000.0)) == WAIT_OBJECT_0)
        fin.aTemps = true;
    else
    {
        ::TerminateProcess (processus.hProcess, 1);
        ::WaitForSingleObject (processus.hProcess, INFINITE);
    }
    DWORD code = 0;
    ::GetExitCodeProcess (processus.hProcess, &code);
    ::CloseHandle (processus.hProcess);
    // Exception codes have their top bit set and turn negative here: 0xC0000005 becomes
    // -1073741819.
    fin.code = static_cast<int> (code);
    fin.sortie = journal.loadFileAsString().toStdString();
    journal.deleteFile();
    return fin;
}
#else
Fin lancer (const std::string& nomComplet, int ligne, double limiteSecondes)
{
    Fin fin;
    const auto programme = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto journal = juce::File::createTempFile (".enfant");

    std::vector<std::string> arguments { programme, "--gtest_filter=" + nomComplet };
    std::vector<std::string> environnement;
    // An inherited copy of the variable is left out, since with two entries of one name getenv in
    // the child could return the old row.
    for (auto** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, variableLigne, std::strlen (variableLigne)) != 0)
            environnement.emplace_back (*e);
    environnement.push_back (std::string (variableLigne) + "=" + std::to_string (ligne));

    // The pointers aim into the strings' own storage, so both vectors must stay alive and
    // unchanged until posix_spawn returns. The closing null is how argv and envp mark their end.
    const auto pointeurs = [] (std::vector<std::string>& textes)
    {
        std::vector<char*> p;
        for (auto& t : textes)
            p.push_back (t.data());
        p.push_back (nullptr);
        return p;
    };
    auto argv = pointeurs (arguments);
    auto envp = pointeurs (environnement);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    const auto cheminJournal = journal.getFullPathName().toStdString();
    // The actions run in the order they are added: descriptor 1 is opened on the file, then 2 is
    // made a copy of it. Sharing one file offset keeps stdout and stderr from overwriting each
    // other.
    posix_spawn_file_actions_addopen (&actions, 1, cheminJournal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = 0;
    const auto erreur = posix_spawn (&pid, programme.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // posix_spawn returns its error number, which is therefore read from the result and not from
    // errno.
    if (erreur != 0)
    {
        fin.sortie = std::string ("posix_spawn: ") + std::strerror (erreur);
        return fin;
    }

    // Polled with a generous limit: the machine may be loaded.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::duration<double> (limiteSecondes);
    int statut = 0;
    for (;;)
    {
        // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has
        // ended, which also reaps it.
        const auto r = ::waitpid (pid, &statut, WNOHANG);
        if (r == pid)
        {
            fin.aTemps = true;
            break;
        }
        // Past the limit the child is killed, then waited for without WNOHANG so that it leaves no
        // zombie and has finished writing. aTemps stays false.
        if (std::chrono::steady_clock::now() > limite)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &statut, 0);
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    // A child either exits or is ended by a signal, so one field keeps its default: an abort gives
    // signal SIGABRT with code still -1.
    if (WIFEXITED (statut))
        fin.code = WEXITSTATUS (statut);
    if (WIFSIGNALED (statut))
        fin.signal = WTERMSIG (statut);
    fin.sortie = journal.loadFileAsString().toStdString();
    journal.deleteFile();
    return fin;
}
#endif

int ligneDemandee()
{
    // atoi gives 0 for text that is not a number, so a malformed value would select the first row.
    const auto* valeur = std::getenv (variableLigne);
    return valeur != nullptr ? std::atoi (valeur) : -1;
}
} // namespace enfant
