/*
 * Walks a folder with POSIX directory calls and gathers its audio files. Folders wait on a stack;
 * each one popped is opened and read name by name, new subfolders going back on the stack and
 * accepted files into the result. A stop request or too many names empties the result and ends the
 * walk. The final sort makes the order independent of the one readdir gives.
 */
#include "Inventaire.h"
#include "Chemin.h"
#include "FormatAudio.h"
#include "commun/TexteUtf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
using Identite = std::pair<dev_t, ino_t>;

bool estAudioAPrendre (const juce::File& f)
{
    // "voix.wav" is taken; "voix-sibilor.wav" and ".voix.wav" are not.
    return fichiersAudio::formatDuNom (f) && ! f.getFileName().startsWithChar ('.')
           && ! f.getFileNameWithoutExtension().endsWith ("-sibilor");
}

struct Fermeture
{
    // closedir also closes the descriptor that fdopendir took over.
    void operator() (DIR* d) const { ::closedir (d); }
};

juce::String nomAffiche (const juce::File& dossier)
{
    return "« "_u8 + dossier.getFullPathName() + " »"_u8;
}
} // namespace

Inventaire inventorier (const juce::File& racine, bool recursif, const std::atomic<int>& arret)
{
    Inventaire inventaire;
    std::set<Identite> visites;
    // A stack of folders rather than recursion: a deep tree costs memory, not the
    // call stack.
    std::vector<juce::File> aVisiter { racine };
    // The root counts as visited from the start, so a link back to it is not followed.
    if (const auto etat = fichiersAudio::etatDe (racine))
        visites.insert ({ etat->st_dev, etat->st_ino });
    // Counts names across the whole walk, non-audio files and folders included.
    int noms = 0;

    while (! aVisiter.empty())
    {
        // A copy, since pop_back destroys the element.
        const auto dossier = aVisiter.back();
        aVisiter.pop_back();
        // O_DIRECTORY refuses anything that is no longer a folder, and O_NONBLOCK keeps open()
        // from waiting on a FIFO.
        const auto descripteur = ::open (fichiersAudio::octets (dossier).c_str(),
                                         O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        std::unique_ptr<DIR, Fermeture> flux (descripteur >= 0 ? ::fdopendir (descripteur) : nullptr);
        if (flux == nullptr)
        {
            inventaire.erreur = nomAffiche (dossier) + " ne s'ouvre pas : "_u8 + juce::String (std::strerror (errno));
            // When fdopendir fails, the descriptor is still ours to close.
            if (descripteur >= 0)
                ::close (descripteur);
            return inventaire;
        }
        while (const auto* entree = ::readdir (flux.get()))
        {
            if (arret.load() != 0)
            {
                inventaire.interrompu = true;
                inventaire.fichiers.clear();
                return inventaire;
            }
            const std::string nom (entree->d_name);
            if (nom == "." || nom == "..")
                continue;
            // Name 1,000,000 still passes; the next one stops the walk.
            if (++noms > maxNomsInventaire)
            {
                inventaire.erreur = nomAffiche (racine) + " compte plus de "_u8 + juce::String (maxNomsInventaire)
                                    + " noms : liste trop longue, rien n'en est rendu"_u8;
                inventaire.fichiers.clear();
                return inventaire;
            }
            // Appended, not getChildFile: a name may start with '~'.
            const juce::File f (dossier.getFullPathName() + "/" + fichiersAudio::texteDesOctets (nom));
            const auto etat = fichiersAudio::etatDe (f);
            if (etat && S_ISDIR (etat->st_mode))
            {
                // Without `recursif` the folder is simply dropped, even if its name looks like
                // audio. insert() reports false for a folder already seen, which breaks link
                // cycles.
                if (recursif && visites.insert ({ etat->st_dev, etat->st_ino }).second)
                    aVisiter.push_back (f);
            }
            else if (estAudioAPrendre (f))
                inventaire.fichiers.add (f);
        }
    }
    inventaire.fichiers.sort();
    return inventaire;
}
