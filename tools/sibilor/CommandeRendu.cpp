#include "Commandes.h"
#include "Ecriture.h"
#include "Lecture.h"
#include "OptionsRendu.h"
#include "theme/TexteUtf8.h"

#include "autoreglage/Analyse.h"
#include "processor/SibilorProcessor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int sortieUsage = 2;
constexpr int sortieEchec = 1;

// Slots of the feed's 10 ms history count as "reducing" above this.
constexpr float seuilReductionActive = 0.1f;

int echouer (const juce::String& message, int code = sortieEchec)
{
    std::cerr << "sibilor render : " << message << "\n";
    return code;
}

// Sets plain values the way Auto and the editor do: one host gesture per parameter,
// clamped and snapped by the parameter's own range, so the rounding is the plug-in's.
void appliquer (juce::AudioProcessorValueTreeState& arbre, const std::vector<std::pair<juce::String, float>>& valeurs)
{
    for (const auto& [id, valeur] : valeurs)
        if (auto* p = arbre.getParameter (id))
        {
            const auto& plage = p->getNormalisableRange();
            const auto borne = juce::jlimit (plage.start, plage.end, valeur);
            p->beginChangeGesture();
            p->setValueNotifyingHost (plage.convertTo0to1 (plage.snapToLegalValue (borne)));
            p->endChangeGesture();
        }
}

juce::String texteReglages (SibilorProcessor& processeur)
{
    juce::StringArray morceaux;
    for (auto* brut : processeur.getParameters())
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (brut))
            morceaux.add (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr
                              ? texteValeur (*p, p->getValue())
                              : p->getName (20) + " " + texteValeur (*p, p->getValue()));
    return morceaux.joinIntoString (", ");
}

// A one-line bar on stderr, only on a terminal and only once rendering has taken a
// noticeable time, so short files and pipes see nothing of it.
class Progression
{
public:
    Progression() : active (::isatty (STDERR_FILENO) != 0), debut (juce::Time::getMillisecondCounterHiRes()) {}

    void montrer (double part)
    {
        const auto maintenant = juce::Time::getMillisecondCounterHiRes();
        if (! active || maintenant - debut < 300.0 || maintenant - dernier < 100.0)
            return;
        dernier = maintenant;
        const auto plein = juce::jlimit (0, largeur, static_cast<int> (part * largeur));
        std::cerr << "\r  rendu [" << std::string (static_cast<size_t> (plein), '#')
                  << std::string (static_cast<size_t> (largeur - plein), '.') << "] "
                  << juce::roundToInt (part * 100.0) << " %" << std::flush;
        affichee = true;
    }

    ~Progression()
    {
        if (affichee)
            std::cerr << "\r" << std::string (static_cast<size_t> (largeur + 20), ' ') << "\r" << std::flush;
    }

private:
    static constexpr int largeur = 40;
    bool active;
    bool affichee = false;
    double debut;
    double dernier = 0.0;
};

// What the summary reports, gathered from the processor's own 10 ms history.
struct Bilan
{
    juce::int64 cases = 0;
    juce::int64 casesActives = 0;
    double somme = 0.0;
    float crete = 0.0f;
    juce::int64 prochaine = 0;

    void relever (const FluxMesures& flux)
    {
        for (const auto fin = flux.positionHistorique(); prochaine < fin; ++prochaine)
        {
            const auto reduction = flux.lireCase (prochaine).reduction;
            ++cases;
            somme += reduction;
            crete = std::max (crete, reduction);
            if (reduction > seuilReductionActive)
                ++casesActives;
        }
    }
};

// The first six seconds of sound of the file, collected as Auto's capture does:
// host blocks whose peak reaches 0.001 are appended, quieter ones skipped.
bool capturer (fichiersAudio::Lecture& entree, int bloc, juce::AudioBuffer<float>& capture, juce::String& erreur)
{
    const auto canaux = entree.canaux();
    const auto longueur = static_cast<int> (std::ceil (6.0 * entree.frequence()));
    capture.setSize (canaux, longueur);
    juce::AudioBuffer<float> tampon (canaux, bloc);
    int position = 0;

    for (juce::int64 debut = 0; debut < entree.longueur() && position < longueur; debut += bloc)
    {
        const auto m = static_cast<int> (std::min<juce::int64> (bloc, entree.longueur() - debut));
        if (! entree.lire (tampon, debut, m))
        {
            erreur = entree.erreur();
            return false;
        }
        if (tampon.getMagnitude (0, m) < 0.001f)
            continue;
        const auto compte = std::min (m, longueur - position);
        for (int c = 0; c < canaux; ++c)
            capture.copyFrom (c, position, tampon, c, 0, compte);
        position += compte;
    }
    capture.setSize (canaux, position, true);
    return true;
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

juce::String descriptionCanaux (int canaux)
{
    return canaux == 1 ? "mono" : "stéréo"_u8;
}
} // namespace

int commandeRendu (const juce::StringArray& arguments)
{
    SibilorProcessor processeur;
    // An offline render is not a track of a session: it does not announce itself to
    // the analyser.
    processeur.lien().stopThread (3000);

    const auto lues = lireOptionsRendu (arguments, processeur.arbre());
    if (! lues.options)
        return echouer (lues.erreur, sortieUsage);
    const auto& options = *lues.options;
    if (options.aide)
    {
        std::cout << aideRendu (processeur.arbre());
        return 0;
    }

    fichiersAudio::Lecture entree (options.entree);
    if (! entree.ouverte())
        return echouer (entree.erreur());
    const auto canaux = entree.canaux();
    const auto frequence = entree.frequence();
    const auto longueur = entree.longueur();
    // Also keeps the look-ahead and Auto's six-second capture to sane sizes when a
    // damaged header announces an absurd rate.
    if (frequence < 1000.0 || frequence > 768000.0)
        return echouer ("« "_u8 + options.entree.getFullPathName() + " » annonce "_u8 + texteNombre (frequence, 0)
                        + " Hz ; Sibilor traite de 1000 à 768000 Hz"_u8);
    if (canaux > 2)
        return echouer ("« "_u8 + options.entree.getFullPathName() + " » a "_u8 + juce::String (canaux)
                        + " canaux ; Sibilor traite le mono et la stéréo"_u8);

    // Where and how to write.
    const auto destination = options.sortie != juce::File()
                                 ? options.sortie
                                 : options.entree.getSiblingFile (options.entree.getFileNameWithoutExtension() + "-sibilor"
                                                                  + options.entree.getFileExtension());
    const auto nomSortie = "« "_u8 + destination.getFullPathName() + " »"_u8;
    const auto format = fichiersAudio::formatDuNom (destination);
    if (! format)
        return echouer (nomSortie + " : l'extension choisit le format, " + fichiersAudio::extensionsAcceptees(), sortieUsage);
    if (memeFichier (destination, options.entree))
        return echouer ("refus d'écrire sur le fichier d'entrée lui-même ("_u8 + nomSortie + ")", sortieUsage);
    if (destination.isDirectory())
        return echouer (nomSortie + " est un dossier", sortieUsage);
    if (destination.exists() && ! options.ecraser)
        return echouer (nomSortie + " existe déjà : ajoute --ecraser pour le remplacer"_u8, sortieUsage);
    if (! destination.getParentDirectory().isDirectory())
        return echouer ("le dossier de " + nomSortie + " n'existe pas");

    const auto bits = options.bits > 0 ? options.bits : entree.bits();
    const auto nomFormat = fichiersAudio::nom (*format);
    if (! fichiersAudio::profondeurs (*format).contains (bits))
    {
        juce::StringArray possibles;
        for (auto b : fichiersAudio::profondeurs (*format))
            possibles.add (juce::String (b));
        return echouer (nomFormat + " ne s'écrit pas en "_u8 + juce::String (bits) + " bits : choisis --bits "
                            + possibles.joinIntoString (" ou "),
                        sortieUsage);
    }

    // Settings: Auto's proposal first, then the flags, which win.
    if (options.autoReglage)
    {
        juce::AudioBuffer<float> capture;
        juce::String erreur;
        if (! capturer (entree, options.bloc, capture, erreur))
            return echouer (erreur);
        if (capture.getNumSamples() < static_cast<int> (frequence * 2.0))
        {
            std::cerr << "Auto : je n'ai rien entendu : il faut au moins deux secondes de son dans le fichier.\n";
            return sortieEchec;
        }
        velmora::autoreglage::Resultat resultat;
        try
        {
            resultat = velmora::autoreglage::analyserCapture (capture, frequence);
        }
        catch (...)
        {
            resultat = { {}, {}, "le calcul a échoué"_u8 };
        }
        if (resultat.erreur.isNotEmpty())
        {
            std::cerr << "Auto : " << resultat.erreur << ".\n";
            return sortieEchec;
        }
        appliquer (processeur.arbre(), resultat.valeurs);
        std::cout << "Auto : " << resultat.resume << "\n";
    }
    appliquer (processeur.arbre(), options.valeurs);

    // A host with the file's channels, rate and block size.
    const auto ensemble = juce::AudioChannelSet::canonicalChannelSet (canaux);
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (ensemble);
    disposition.outputBuses.add (ensemble);
    if (! processeur.setBusesLayout (disposition))
        return echouer ("le processeur refuse " + juce::String (canaux) + " canaux");
    processeur.setNonRealtime (true);
    processeur.setRateAndBufferSizeDetails (frequence, options.bloc);
    processeur.prepareToPlay (frequence, options.bloc);
    const juce::int64 latence = processeur.latenceEchantillons();

    // Written beside the destination and renamed over it at the end, so that a
    // failure never leaves a half-written file under the wanted name nor harms the
    // file it replaces. Metadata is carried over between files of one format only.
    fichiersAudio::Ecriture sortie (destination, *format, frequence, canaux, bits, longueur,
                                    *format == entree.format() ? &entree.metadonnees() : nullptr);
    if (! sortie.ouverte())
        return echouer (sortie.erreur());

    // The input, then `latence` zeros to flush the look-ahead; the first `latence`
    // output samples belong to no input sample and are dropped.
    juce::AudioBuffer<float> tampon (canaux, options.bloc);
    juce::MidiBuffer midi;
    Bilan bilan;
    {
        Progression progression;
        const auto total = longueur + latence;
        for (juce::int64 debut = 0; debut < total; debut += options.bloc)
        {
            const auto m = static_cast<int> (std::min<juce::int64> (options.bloc, total - debut));
            tampon.setSize (canaux, m, false, false, true);
            tampon.clear();
            const auto aLire = static_cast<int> (juce::jlimit<juce::int64> (0, m, longueur - debut));
            if (aLire > 0 && ! entree.lire (tampon, debut, aLire))
                return echouer (entree.erreur());

            processeur.processBlock (tampon, midi);
            bilan.relever (processeur.flux());

            const auto premier = static_cast<int> (juce::jlimit<juce::int64> (0, m, latence - debut));
            if (premier < m && ! sortie.ecrire (tampon, premier, m - premier))
                return echouer (sortie.erreur());
            progression.montrer (static_cast<double> (debut + m) / static_cast<double> (std::max<juce::int64> (1, total)));
        }
    }
    if (! sortie.terminer())
        return echouer (sortie.erreur());

    const auto cases = static_cast<double> (std::max<juce::int64> (1, bilan.cases));
    std::cout << "« " << options.entree.getFullPathName() << " » → " << nomSortie << "\n"
              << "Durée : " << texteNombre (static_cast<double> (longueur) / frequence, 2) << " s ("
              << texteNombre (frequence / 1000.0, 1) << " kHz, " << descriptionCanaux (canaux) << ", " << bits
              << " bits, " << nomFormat << ")\n"
              << "Réglages : " << texteReglages (processeur) << "\n"
              << "Réduction : moyenne " << texteNombre (bilan.somme / cases) << " dB, crête "
              << texteNombre (bilan.crete) << " dB, active " << texteNombre (100.0 * static_cast<double> (bilan.casesActives) / cases, 0)
              << " % du temps\n";
    return 0;
}
