#include "Commandes.h"
#include "FormatAudio.h"
#include "OptionsRendu.h"
#include "RenduFichier.h"
#include "SuiviLot.h"
#include "theme/TexteUtf8.h"

#include "processor/SibilorProcessor.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <thread>

namespace
{
constexpr int sortieUsage = 2;
constexpr int sortieEchec = 1;

int echouer (const juce::String& message, int code = sortieEchec)
{
    std::cerr << "sibilor render : " << message << "\n";
    return code;
}

// Both names lead to the same file on disk (links included).
bool memeFichier (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat sa {}, sb {};
    if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::File nomParDefaut (const juce::File& entree, const juce::File& dossier)
{
    return dossier.getChildFile (entree.getFileNameWithoutExtension() + "-sibilor" + entree.getFileExtension());
}

// A folder's audio files, sorted; not the hidden ones (a render's temporary files)
// nor NOM-sibilor.ext, the outputs of an earlier render.
juce::Array<juce::File> fichiersDuDossier (const juce::File& dossier, bool recursif)
{
    juce::Array<juce::File> trouves;
    for (const auto& f : dossier.findChildFiles (juce::File::findFiles, recursif))
        if (fichiersAudio::formatDuNom (f) && ! f.getFileName().startsWithChar ('.')
            && ! f.getFileNameWithoutExtension().endsWith ("-sibilor"))
            trouves.add (f);
    trouves.sort();
    return trouves;
}

// Each input with its output: -o for the one input, else NOM-sibilor.ext beside the
// input or in --dossier-sortie, where a folder's subfolders are kept.
std::vector<RenduFichier> travaux (const OptionsRendu& options, juce::StringArray& dossiersVides)
{
    std::vector<RenduFichier> liste;
    auto ajouter = [&] (const juce::File& entree, const juce::File& racine)
    {
        auto dossier = entree.getParentDirectory();
        if (options.dossierSortie != juce::File())
            dossier = racine == juce::File() ? options.dossierSortie
                                             : options.dossierSortie.getChildFile (dossier.getRelativePathFrom (racine));
        liste.push_back ({ entree, options.sortie != juce::File() ? options.sortie : nomParDefaut (entree, dossier) });
    };
    for (const auto& entree : options.entrees)
    {
        if (! entree.isDirectory())
            ajouter (entree, {});
        else if (const auto fichiers = fichiersDuDossier (entree, options.recursif); fichiers.isEmpty())
            dossiersVides.add ("« "_u8 + entree.getFullPathName() + " » est un dossier sans fichier audio ("_u8
                               + fichiersAudio::extensionsAcceptees() + ")");
        else
            for (const auto& f : fichiers)
                ajouter (f, entree);
    }
    return liste;
}

// What would make an output wrong before anything is written: its extension, an
// input under its name, a folder, an existing file without --ecraser, two inputs
// for one output. Empty when all is well.
juce::StringArray refusDesSorties (const std::vector<RenduFichier>& liste, const OptionsRendu& options)
{
    juce::StringArray refus;
    std::map<juce::String, juce::String> deja;
    for (const auto& t : liste)
    {
        const auto nom = "« "_u8 + t.sortie.getFullPathName() + " »"_u8;
        // An input of no audio format is the reader's to report, as a file that failed.
        if (! fichiersAudio::formatDuNom (t.sortie) && (options.sortie != juce::File() || fichiersAudio::formatDuNom (t.entree)))
            refus.add (nom + " : l'extension choisit le format, " + fichiersAudio::extensionsAcceptees());
        // Only a file that exists can be an input under another name.
        else if (t.sortie.exists()
                 && std::any_of (liste.begin(), liste.end(), [&] (const RenduFichier& u) { return memeFichier (t.sortie, u.entree); }))
            refus.add ("refus d'écrire sur un fichier d'entrée ("_u8 + nom + ")");
        else if (t.sortie.isDirectory())
            refus.add (nom + " est un dossier");
        else if (t.sortie.exists() && ! options.ecraser)
            refus.add (nom + " existe déjà : ajoute --ecraser pour le remplacer"_u8);
        else if (const auto [place, nouveau] = deja.emplace (t.sortie.getFullPathName(), t.entree.getFullPathName()); ! nouveau)
            refus.add (nom + " serait la sortie de « "_u8 + place->second + " » et de « "_u8 + t.entree.getFullPathName() + " »"_u8);
    }
    return refus;
}

// Ctrl-C, SIGTERM and SIGHUP, blocked in every thread since main() began, are taken
// here: the render threads see `arret`, stop and remove their temporary files, and
// the command then ends by the same signal.
class Signaux
{
public:
    Signaux()
    {
        sigemptyset (&attendus);
        for (auto s : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&attendus, s);
        fil = std::thread ([this]
        {
            const timespec pas { 0, 100'000'000 };
            while (! fini.load())
                if (const auto s = ::sigtimedwait (&attendus, nullptr, &pas); s > 0)
                {
                    arret.store (s);
                    return;
                }
        });
    }

    ~Signaux()
    {
        fini.store (true);
        if (fil.joinable())
            fil.join();
    }

    // Ends the process by the signal received, if any, as it would have without us.
    void finir()
    {
        fini.store (true);
        if (fil.joinable())
            fil.join();
        if (const auto s = arret.load(); s != 0)
        {
            std::signal (s, SIG_DFL);
            ::pthread_sigmask (SIG_UNBLOCK, &attendus, nullptr);
            std::raise (s);
        }
    }

    std::atomic<int> arret { 0 };

private:
    sigset_t attendus {};
    std::atomic<bool> fini { false };
    std::thread fil;
};
} // namespace

int commandeRendu (const juce::StringArray& arguments)
{
    OptionsRendu options;
    {
        // The parameters of a processor, for the flags and the help.
        SibilorProcessor modele;
        modele.lien().stopThread (3000);
        const auto lues = lireOptionsRendu (arguments, modele.arbre());
        if (! lues.options)
            return echouer (lues.erreur, sortieUsage);
        options = *lues.options;
        if (options.aide)
        {
            std::cout << aideRendu (modele.arbre());
            return 0;
        }
    }

    // A folder without audio is reported like a file that failed; the rest goes on.
    juce::StringArray dossiersVides;
    auto liste = travaux (options, dossiersVides);
    for (const auto& vide : dossiersVides)
        echouer (vide);
    if (liste.empty())
        return sortieEchec;
    if (options.sortie != juce::File() && liste.size() > 1)
        return echouer (refusSortieUnique(), sortieUsage);
    if (const auto refus = refusDesSorties (liste, options); ! refus.isEmpty())
        return echouer (refus.joinIntoString ("\nsibilor render : "), sortieUsage);
    for (const auto& t : liste)
        if (! t.sortie.getParentDirectory().isDirectory())
        {
            if (options.dossierSortie == juce::File())
                return echouer ("le dossier de « "_u8 + t.sortie.getFullPathName() + " » n'existe pas"_u8);
            if (const auto r = t.sortie.getParentDirectory().createDirectory(); r.failed())
                return echouer ("impossible de créer le dossier « "_u8 + t.sortie.getParentDirectory().getFullPathName()
                                + " » : "_u8 + r.getErrorMessage());
        }

    Signaux signaux;
    SuiviLot suivi (liste, options);
    const auto taches = options.taches > 0 ? options.taches : std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
    suivi.executer (std::min<size_t> (static_cast<size_t> (taches), liste.size()), signaux.arret);
    signaux.finir();
    const auto code = suivi.rapporter();
    return dossiersVides.isEmpty() ? code : std::max (code, sortieEchec);
}
