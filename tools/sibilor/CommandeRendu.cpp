#include "Chemin.h"
#include "Commandes.h"
#include "FormatAudio.h"
#include "Inventaire.h"
#include "OptionsRendu.h"
#include "RenduFichier.h"
#include "Signaux.h"
#include "SuiviLot.h"
#include "commun/TexteUtf8.h"

#include "processor/SibilorProcessor.h"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace
{
constexpr int sortieUsage = 2;
constexpr int sortieEchec = 1;

int echouer (const juce::String& message, int code = sortieEchec)
{
    std::cerr << "sibilor render : " << fichiersAudio::lisible (message) << "\n";
    return code;
}

bool estDossier (const juce::File& f)
{
    const auto etat = fichiersAudio::etatDe (f);
    return etat && S_ISDIR (etat->st_mode);
}

// Both names lead to the same file on disk (links included).
bool memeFichier (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    const auto ea = fichiersAudio::etatDe (a), eb = fichiersAudio::etatDe (b);
    return ea && eb && ea->st_dev == eb->st_dev && ea->st_ino == eb->st_ino;
}

// What tells two outputs apart: the folder they go in, by device and inode when it
// exists (two paths through links may name one folder), and the name in it.
std::string identiteSortie (const juce::File& sortie)
{
    const auto nom = fichiersAudio::octetsDuTexte (sortie.getFileName());
    if (const auto dossier = fichiersAudio::etatDe (sortie.getParentDirectory()))
        return std::to_string (dossier->st_dev) + ":" + std::to_string (dossier->st_ino) + "/" + nom;
    return fichiersAudio::octets (sortie);
}

juce::File nomParDefaut (const juce::File& entree, const juce::File& dossier)
{
    return dossier.getChildFile (entree.getFileNameWithoutExtension() + "-sibilor" + entree.getFileExtension());
}

// Each input with its output: -o for the one input, else NOM-sibilor.ext beside the
// input or in --dossier-sortie, where a folder's subfolders are kept. A folder that
// cannot be listed whole is reported in `dossiersVides` and gives no file; nothing
// at all when `arret` came during a listing.
std::vector<RenduFichier> travaux (const OptionsRendu& options, juce::StringArray& dossiersVides,
                                   const std::atomic<int>& arret)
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
        if (! estDossier (entree))
        {
            ajouter (entree, {});
            continue;
        }
        const auto inventaire = inventorier (entree, options.recursif, arret);
        if (inventaire.interrompu)
            return {};
        if (inventaire.erreur.isNotEmpty())
            dossiersVides.add (inventaire.erreur);
        else if (inventaire.fichiers.isEmpty())
            dossiersVides.add ("« "_u8 + entree.getFullPathName() + " » est un dossier sans fichier audio ("_u8
                               + fichiersAudio::extensionsAcceptees() + ")");
        for (const auto& f : inventaire.fichiers)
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
    std::map<std::string, juce::String> deja;
    for (const auto& t : liste)
    {
        const auto nom = "« "_u8 + t.sortie.getFullPathName() + " »"_u8;
        // An input of no audio format is the reader's to report, as a file that failed.
        if (! fichiersAudio::formatDuNom (t.sortie) && (options.sortie != juce::File() || fichiersAudio::formatDuNom (t.entree)))
            refus.add (nom + " : l'extension choisit le format, " + fichiersAudio::extensionsAcceptees());
        // Only a file that exists can be an input under another name.
        else if (fichiersAudio::etatDe (t.sortie)
                 && std::any_of (liste.begin(), liste.end(), [&] (const RenduFichier& u) { return memeFichier (t.sortie, u.entree); }))
            refus.add ("refus d'écrire sur un fichier d'entrée ("_u8 + nom + ")");
        else if (const auto format = fichiersAudio::formatDuNom (t.sortie);
                 format && options.bits > 0 && ! fichiersAudio::profondeurs (*format).contains (options.bits))
            refus.add (nom + " : " + fichiersAudio::nom (*format) + " ne s'écrit pas en "_u8 + juce::String (options.bits)
                       + " bits : choisis --bits " + texteBits (bitsPour (*format)));
        else if (estDossier (t.sortie))
            refus.add (nom + " est un dossier");
        else if (fichiersAudio::etatDe (t.sortie) && ! options.ecraser)
            refus.add (nom + " existe déjà : ajoute --ecraser pour le remplacer"_u8);
        else if (const auto [place, nouveau] = deja.emplace (identiteSortie (t.sortie), t.entree.getFullPathName()); ! nouveau)
            refus.add (nom + " serait la sortie de « "_u8 + place->second + " » et de « "_u8 + t.entree.getFullPathName() + " »"_u8);
    }
    return refus;
}

} // namespace

int commandeRendu (const juce::StringArray& arguments)
{
    Signaux signaux;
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
    if (signaux.arret.load() != 0)
        signaux.finir();

    // A folder without audio is reported like a file that failed; the rest goes on.
    juce::StringArray dossiersVides;
    auto liste = travaux (options, dossiersVides, signaux.arret);
    // A signal during the listing ends the command here, nothing rendered.
    if (signaux.arret.load() != 0)
        signaux.finir();
    for (const auto& vide : dossiersVides)
        echouer (vide);
    if (liste.empty())
        return sortieEchec;
    if (options.sortie != juce::File() && liste.size() > 1)
        return echouer (refusSortieUnique(), sortieUsage);
    if (const auto refus = refusDesSorties (liste, options); ! refus.isEmpty())
        return echouer (refus.joinIntoString ("\nsibilor render : "), sortieUsage);
    for (const auto& t : liste)
        if (! estDossier (t.sortie.getParentDirectory()))
        {
            if (options.dossierSortie == juce::File())
                return echouer ("le dossier de « "_u8 + t.sortie.getFullPathName() + " » n'existe pas"_u8);
            if (const auto r = fichiersAudio::creerDossiers (t.sortie.getParentDirectory()); r.failed())
                return echouer ("impossible de créer le dossier « "_u8 + t.sortie.getParentDirectory().getFullPathName()
                                + " » : "_u8 + r.getErrorMessage());
        }

    SuiviLot suivi (liste, options);
    const auto taches = options.taches > 0 ? options.taches : std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
    suivi.executer (std::min<size_t> (static_cast<size_t> (taches), liste.size()), signaux.arret);
    // The summary first, also of a stopped batch: which files were done.
    const auto code = suivi.rapporter();
    signaux.finir();
    return dossiersVides.isEmpty() ? code : std::max (code, sortieEchec);
}
