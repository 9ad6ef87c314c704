/*
 * Runs Auto's cycle of listening, analysing, applying and undoing as a state machine held in etat.
 * clic starts, stops or undoes it, and the timer moves it on by polling positionEcriture, then
 * resultatPret. Sound goes from capturer into tamponCapture, is copied to tamponAnalyse by
 * finirCapture, and the worker turns it into resultat, which recueillirResultat applies. verrou
 * guards the message and the capture's format; capturer never takes it and relies on atomics
 * instead.
 */
#include "autoreglage/Auto.h"
#include "autoreglage/RegleCapture.h"
#include "parametres/ReglerValeur.h"
#include "commun/TexteUtf8.h"

#include <cmath>

namespace velmora::autoreglage
{
namespace
{
constexpr int periodeMs = 100;
} // namespace

Auto::~Auto()
{
    // Stopped first, so that no tick starts or joins a worker during destruction. A std::thread
    // destroyed while still joinable would end the process.
    stopTimer();
    // Closing the plug-in waits for a running analysis (well under a second).
    if (travailleur.joinable())
        travailleur.join();
}

void Auto::preparerCapture (double frequence, int nombreCanaux)
{
    const auto canaux = juce::jlimit (1, 2, nombreCanaux);
    const std::lock_guard<std::mutex> garde (verrou);
    const auto nouvelleLongueur = RegleCapture::longueur (frequence);

    // Going from mono to stereo at 48 kHz counts as another size, although the length stays at
    // 288000 samples.
    const auto autreTaille = canaux != tamponCapture.getNumChannels() || nouvelleLongueur != tamponCapture.getNumSamples();
    if (! (std::abs (frequence - frequenceEchantillonnage) > 0.5) && ! autreTaille)
        return; // same format: a capture in progress goes on

    captureEnCours.store (false);
    if (autreTaille)
    {
        tamponCapture.setSize (canaux, nouvelleLongueur, false, true, false);
        // Taking the write pointers drops the buffer's "clear" flag once and for all, so
        // the audio thread's copies never write that flag while the timer reads it.
        for (int c = 0; c < canaux; ++c)
            tamponCapture.getWritePointer (c);
        longueur.store (nouvelleLongueur);
    }
    frequenceEchantillonnage = frequence;
    positionEcriture.store (0);
}

void Auto::capturer (const juce::AudioBuffer<float>& bloc) noexcept
{
    // Pairs with the release store in demarrer: a block that sees the capture on also sees the
    // position already back at 0.
    if (! captureEnCours.load (std::memory_order_acquire))
        return;

    const auto n = bloc.getNumSamples();
    const auto debut = positionEcriture.load (std::memory_order_acquire);
    const auto place = longueur.load (std::memory_order_relaxed) - debut;
    const auto canauxBloc = bloc.getNumChannels();
    if (n <= 0 || place <= 0 || canauxBloc <= 0)
        return;

    // Silent blocks neither fill nor advance the capture: six seconds of sound.
    if (! RegleCapture::audible (bloc, n))
        return;

    // The last block is cut to the room left: at 287900 of 288000, a block of 512 gives 100
    // samples. A mono block fed to a stereo capture has its one channel copied into both.
    const auto nombre = std::min (place, n);
    for (int c = 0; c < tamponCapture.getNumChannels(); ++c)
        tamponCapture.copyFrom (c, debut, bloc, std::min (c, canauxBloc - 1), 0, nombre);

    // A restart between the load and here has reset the position: the block is dropped.
    auto attendu = debut;
    // The release half of the exchange publishes the samples just copied to finirCapture, which
    // loads the position with acquire.
    if (positionEcriture.compare_exchange_strong (attendu, debut + nombre, std::memory_order_acq_rel)
        && debut + nombre >= longueur.load (std::memory_order_relaxed))
        captureEnCours.store (false, std::memory_order_release);
}

void Auto::demarrer()
{
    if (longueurCapture() == 0 || ! analyse)
    {
        echouer (utf8 ("le plugin n'est pas encore prêt : relance la lecture"));
        return;
    }

    // The position is reset before captureEnCours is raised, otherwise the first block could land
    // at the end of the previous capture.
    positionEcriture.store (0);
    changerMessage ({});
    debutMs = juce::Time::getMillisecondCounterHiRes();
    etat.store (Capture);
    captureEnCours.store (true, std::memory_order_release);
    startTimer (periodeMs);
}

void Auto::arreter()
{
    // What was heard is left in the buffer without analysis; the next demarrer writes over it from
    // 0.
    captureEnCours.store (false);
    etat.store (Repos);
    stopTimer();
    changerMessage (utf8 ("Auto arrêté."));
}

void Auto::annuler()
{
    // Only the parameters Auto had set are put back, including those moved by hand since.
    appliquer (reglagesAvant);
    reglagesAvant.clear();
    etat.store (Repos);
    changerMessage (utf8 ("Réglages d'avant l'Auto remis."));
}

void Auto::clic()
{
    switch (etat.load())
    {
        case Repos:
        case Echec: demarrer(); break;
        case Capture: arreter(); break;
        case Fait: annuler(); break;
        default: break; // Calcul: the analysis finishes first
    }
}

// raison is a bare clause, since the prefix and the full stop are added here. The message is set
// before etat, so a reader that sees Echec finds its reason.
void Auto::echouer (const juce::String& raison)
{
    captureEnCours.store (false);
    changerMessage ("Auto : " + raison + ".");
    etat.store (Echec);
    stopTimer();
}

void Auto::appliquer (const ListeValeurs& valeurs)
{
    if (parametresProcesseur != nullptr)
        reglerValeurs (*parametresProcesseur, valeurs);
}

juce::String Auto::lireMessage() const
{
    const std::lock_guard<std::mutex> garde (verrou);
    return message;
}

void Auto::changerMessage (const juce::String& texte)
{
    const std::lock_guard<std::mutex> garde (verrou);
    message = texte;
}

void Auto::timerCallback()
{
    switch (etat.load())
    {
        case Capture:
            // The clock runs from the click through silence too, while the position moves only on
            // audible blocks. At the time limit a partial capture still goes to finirCapture: at
            // 48 kHz, 96000 samples are enough.
            if (positionEcriture.load() < longueurCapture()
                && juce::Time::getMillisecondCounterHiRes() - debutMs < limiteEcouteSecondes * 1000.0)
                return;
            finirCapture();
            break;
        case Calcul: recueillirResultat(); break;
        default: stopTimer(); break;
    }
}

void Auto::finirCapture()
{
    captureEnCours.store (false, std::memory_order_release);
    // No analysis is running outside Calcul; joining first keeps tamponAnalyse the
    // worker's alone for as long as it runs.
    if (travailleur.joinable())
        travailleur.join();

    bool assez = false;
    double frequence = 0.0;
    {
        // The lock keeps a concurrent prepare from resizing the capture while it is copied.
        const std::lock_guard<std::mutex> garde (verrou);
        frequence = frequenceEchantillonnage;
        const auto position = std::min (positionEcriture.load (std::memory_order_acquire), tamponCapture.getNumSamples());
        assez = RegleCapture::suffisante (position, frequence);
        if (assez)
        {
            // Sized to what was collected, so that neither the unfilled end nor samples of an
            // earlier capture reach the analysis.
            tamponAnalyse.setSize (tamponCapture.getNumChannels(), position, false, false, false);
            for (int c = 0; c < tamponCapture.getNumChannels(); ++c)
                tamponAnalyse.copyFrom (c, 0, tamponCapture, c, 0, position);
        }
    }

    if (! assez)
    {
        echouer (utf8 ("je n'ai rien entendu : lance la lecture d'un passage où ta piste joue, puis clique sur Auto"));
        return;
    }

    etat.store (Calcul);
    // Cleared before the thread starts; afterwards, it could erase the flag of a worker that had
    // already finished.
    resultatPret.store (false);
    try
    {
        // The rate is passed by value, as a prepare may change frequenceEchantillonnage during the
        // analysis.
        travailleur = std::thread ([this, frequence] { travailler (frequence); });
    }
    catch (...)
    {
        // std::thread throws when no thread can be started; leaving Calcul lets the button work
        // again.
        echouer (utf8 ("le calcul a échoué"));
    }
}

void Auto::travailler (double frequence)
{
    Resultat r;
    // An exception leaving a thread's function would terminate the process, so it becomes an error
    // text for the message thread.
    try
    {
        r = analyse (tamponAnalyse, frequence);
    }
    catch (...)
    {
        r = Resultat { {}, {}, utf8 ("le calcul a échoué") };
    }
    resultat = std::move (r);
    // Last act of the worker: the release store makes the plain member resultat visible to the
    // acquire load in recueillirResultat.
    resultatPret.store (true, std::memory_order_release);
}

void Auto::recueillirResultat()
{
    // Not ready yet: the next tick asks again, so the message thread does not wait for the
    // analysis.
    if (! resultatPret.load (std::memory_order_acquire))
        return;
    if (travailleur.joinable())
        travailleur.join();
    resultatPret.store (false);

    if (resultat.erreur.isNotEmpty())
    {
        echouer (resultat.erreur);
        return;
    }

    // The old values are read before appliquer overwrites them, for the proposed IDs alone; an ID
    // without a parameter is skipped.
    reglagesAvant.clear();
    if (parametresProcesseur != nullptr)
    {
        for (const auto& paire : resultat.valeurs)
        {
            if (auto* parametre = parametresProcesseur->getParameter (paire.first))
                reglagesAvant.emplace_back (paire.first, lireValeur (*parametre));
        }
    }

    appliquer (resultat.valeurs);
    changerMessage (resultat.resume);
    etat.store (Fait);
    stopTimer();
}
} // namespace velmora::autoreglage
