#include "RenduFichier.h"
#include "Ecriture.h"
#include "Lecture.h"
#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"

#include "autoreglage/Analyse.h"
#include "autoreglage/RegleCapture.h"
#include "dsp/FrequencesEchantillonnage.h"
#include "parametres/ReglerValeur.h"
#include "processor/SibilorProcessor.h"

#include <cmath>
#include <mutex>

namespace
{
// Slots of the feed's 10 ms history count as "reducing" above this.
constexpr float seuilReductionActive = 0.1f;

// Processors are made and unmade one at a time: their parameter tree and link start
// and stop timers and threads through the framework's shared objects.
std::mutex constructions;

// What the summary reports, gathered from the processor's own 10 ms history.
struct Releve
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

// The file's sound collected by Auto's own rule, in host blocks as a host would offer
// them to the plug-in.
bool capturer (fichiersAudio::Lecture& entree, int bloc, juce::AudioBuffer<float>& capture, juce::String& erreur)
{
    const auto canaux = entree.canaux();
    const auto longueur = velmora::autoreglage::RegleCapture::longueur (entree.frequence());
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
        if (! velmora::autoreglage::RegleCapture::audible (tampon, m))
            continue;
        const auto compte = std::min (m, longueur - position);
        for (int c = 0; c < canaux; ++c)
            capture.copyFrom (c, position, tampon, c, 0, compte);
        position += compte;
    }
    capture.setSize (canaux, position, true);
    return true;
}

// A processor made and unmade under the lock, that does not announce itself to the
// analyser: an offline render is not a track of a session.
struct ProcesseurHorsLigne
{
    ProcesseurHorsLigne()
    {
        const std::lock_guard<std::mutex> verrou (constructions);
        processeur = std::make_unique<SibilorProcessor>();
        processeur->lien().stopThread (3000);
    }
    ~ProcesseurHorsLigne()
    {
        const std::lock_guard<std::mutex> verrou (constructions);
        processeur.reset();
    }
    std::unique_ptr<SibilorProcessor> processeur;
};

RenduFichier::Issue echec (RenduFichier::Issue issue, const juce::String& message, int code = 1)
{
    issue.reussi = false;
    issue.code = code;
    issue.erreur = message;
    return issue;
}

RenduFichier::Issue echecAuto (RenduFichier::Issue issue, const juce::String& message)
{
    issue.erreurAuto = true;
    return echec (std::move (issue), "Auto : " + message);
}
} // namespace

RenduFichier::Issue RenduFichier::rendre (const OptionsRendu& options, std::atomic<float>& avancement,
                                          const std::atomic<int>& arret) const
{
    Issue issue;
    issue.autoDemande = options.autoReglage;
    fichiersAudio::Lecture lecture (entree);
    if (! lecture.ouverte())
        return echec (issue, lecture.erreur());
    const auto canaux = lecture.canaux();
    const auto frequence = lecture.frequence();
    const auto longueur = lecture.longueur();
    issue.nomFormat = fichiersAudio::nom (lecture.format());
    issue.frequence = frequence;
    issue.canaux = canaux;
    issue.longueur = longueur;
    // Also keeps the look-ahead and Auto's six-second capture to sane sizes when a
    // damaged header announces an absurd rate.
    if (! (frequence >= frequencesEchantillonnage::minimum && frequence <= frequencesEchantillonnage::maximum))
        return echec (issue, "« "_u8 + entree.getFullPathName() + " » annonce "_u8 + texteNombre (frequence, 0)
                                 + " Hz ; Sibilor traite de "_u8 + texteNombre (frequencesEchantillonnage::minimum, 0)
                                 + " à "_u8 + texteNombre (frequencesEchantillonnage::maximum, 0) + " Hz"_u8);
    if (canaux > 2)
        return echec (issue, "« "_u8 + entree.getFullPathName() + " » a "_u8 + juce::String (canaux)
                                 + " canaux ; Sibilor traite le mono et la stéréo"_u8);

    const auto format = *fichiersAudio::formatDuNom (sortie);
    // No format here writes 64-bit samples: a double input becomes 32-bit float,
    // which holds everything the processor computes in.
    const auto bits = options.bits > 0 ? options.bits : std::min (lecture.bits(), 32);
    issue.bits = bits;
    issue.nomFormat = fichiersAudio::nom (format);
    if (! fichiersAudio::profondeurs (format).contains (bits))
        return echec (issue, "« "_u8 + entree.getFullPathName() + " » est en "_u8 + juce::String (bits) + " bits, que "
                                 + fichiersAudio::nom (format) + " n'écrit pas : choisis --bits "
                                 + texteBits (bitsPour (format)));

    ProcesseurHorsLigne horsLigne;
    auto& processeur = *horsLigne.processeur;

    // Settings: Auto's proposal first, then the flags, which win.
    if (options.autoReglage)
    {
        juce::AudioBuffer<float> capture;
        juce::String erreur;
        if (! capturer (lecture, options.bloc, capture, erreur))
            return echec (issue, erreur);
        if (! velmora::autoreglage::RegleCapture::suffisante (capture.getNumSamples(), frequence))
            return echecAuto (issue, "je n'ai rien entendu : il faut au moins deux secondes de son dans le fichier."_u8);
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
            return echecAuto (issue, resultat.erreur + ".");
        reglerValeurs (processeur.arbre(), resultat.valeurs);
        issue.proposition = resultat.valeurs;
        issue.texteAuto = resultat.resume;
    }
    // Plain values as Auto sets them, so the rounding is the plug-in's.
    reglerValeurs (processeur.arbre(), options.valeurs);
    juce::StringArray morceaux;
    for (auto* brut : processeur.getParameters())
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (brut))
        {
            const auto texte = texteValeur (*p, p->getValue());
            issue.reglages.emplace_back (p->paramID, lireValeur (*p));
            issue.textesReglages.add (texte);
            issue.nomsReglages.add (p->getName (20));
            // A choice's name says what it is ("Wide"); numbers need theirs.
            morceaux.add (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? texte : p->getName (20) + " " + texte);
        }
    issue.texteReglages = morceaux.joinIntoString (", ");

    // A host with the file's channels, rate and block size.
    const auto ensemble = juce::AudioChannelSet::canonicalChannelSet (canaux);
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (ensemble);
    disposition.outputBuses.add (ensemble);
    if (! processeur.setBusesLayout (disposition))
        return echec (issue, "le processeur refuse " + juce::String (canaux) + " canaux");
    processeur.setNonRealtime (true);
    processeur.setRateAndBufferSizeDetails (frequence, options.bloc);
    processeur.prepareToPlay (frequence, options.bloc);
    const juce::int64 latence = processeur.latenceEchantillons();

    // Written beside the destination and renamed over it at the end, so that a
    // failure or a stop never leaves a half-written file under the wanted name nor
    // harms the file it replaces. Metadata is carried over between files of one
    // format only.
    fichiersAudio::Ecriture ecriture (sortie, format, frequence, canaux, bits, longueur,
                                      format == lecture.format() ? &lecture.metadonnees() : nullptr);
    if (! ecriture.ouverte())
        return echec (issue, ecriture.erreur());

    // The input, then `latence` zeros to flush the look-ahead; the first `latence`
    // output samples belong to no input sample and are dropped.
    juce::AudioBuffer<float> tampon (canaux, options.bloc);
    juce::MidiBuffer midi;
    Releve releve;
    const auto total = longueur + latence;
    for (juce::int64 debut = 0; debut < total; debut += options.bloc)
    {
        if (arret.load() != 0)
            return echec (issue, "interrompu");
        const auto m = static_cast<int> (std::min<juce::int64> (options.bloc, total - debut));
        tampon.setSize (canaux, m, false, false, true);
        tampon.clear();
        const auto aLire = static_cast<int> (juce::jlimit<juce::int64> (0, m, longueur - debut));
        if (aLire > 0 && ! lecture.lire (tampon, debut, aLire))
            return echec (issue, lecture.erreur());

        processeur.processBlock (tampon, midi);
        releve.relever (processeur.flux());

        const auto premier = static_cast<int> (juce::jlimit<juce::int64> (0, m, latence - debut));
        if (premier < m && ! ecriture.ecrire (tampon, premier, m - premier))
            return echec (issue, ecriture.erreur());
        avancement.store (static_cast<float> (debut + m) / static_cast<float> (std::max<juce::int64> (1, total)));
    }
    if (! ecriture.terminer (options.ecraser))
        return echec (issue, ecriture.erreur());

    const auto cases = static_cast<double> (std::max<juce::int64> (1, releve.cases));
    issue.reductionMoyenne = releve.somme / cases;
    issue.reductionCrete = releve.crete;
    issue.partActive = 100.0 * static_cast<double> (releve.casesActives) / cases;
    issue.reussi = true;
    return issue;
}
