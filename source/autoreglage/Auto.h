#pragma once

#include "autoreglage/Resultat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::autoreglage
{
// Auto's state, stored as an int: the button and the editor compare against these.
enum EtatAuto : int
{
    Repos = 0,   // idle, nothing to undo
    Capture = 1, // listening to audible blocks
    Calcul = 2,  // the worker is analysing
    Fait = 3,    // settings applied, undo available
    Echec = 4    // failed or refused; behaves like Repos for starting
};

// One Auto cycle: listens to six seconds of audible track from the audio callback,
// has them analysed on a worker thread, applies the proposed settings as host
// gestures and can put the previous ones back.
//
// Threads: capturer runs on the audio thread (no lock, no allocation); preparerCapture
// on the host's preparing thread; everything else on the message thread, except the
// worker, which only reads tamponAnalyse and hands its result over through resultatPret.
class Auto : public juce::Timer
{
public:
    Auto() = default;
    ~Auto() override;

    // Installed by the processor: the analysis of the captured audio.
    std::function<Resultat (const juce::AudioBuffer<float>&, double)> analyse;

    // Host's preparing thread, never concurrently with capturer.
    void preparerCapture (double frequence, int nombreCanaux);

    // Audio thread: offers one incoming (dry) block to the capture.
    void capturer (const juce::AudioBuffer<float>& bloc) noexcept;

    // Message thread: what the Auto button calls according to etat.
    void demarrer();
    void arreter();
    void annuler();
    // The button's click: demarrer, arreter or annuler according to etat; nothing in Calcul.
    void clic();

    void echouer (const juce::String& raison);

    // Sets parameters of parametresProcesseur to plain values, one host gesture each.
    void appliquer (const ListeValeurs& valeurs);

    // Readers, safe on the message thread (with etat and positionEcriture).
    int longueurCapture() const noexcept { return longueur.load(); }
    juce::String lireMessage() const;
    void changerMessage (const juce::String& texte);

    // For tests only: shortens the 25 s listening limit.
    void reglerLimiteEcoute (double secondes) noexcept { limiteEcouteSecondes = secondes; }

    std::atomic<int> positionEcriture { 0 };
    std::atomic<int> etat { Repos };

    // Set by the button (or a test) before each click; null until then.
    juce::AudioProcessorValueTreeState* parametresProcesseur = nullptr;

    // The values the parameters had just before the last Auto settings were applied.
    ListeValeurs reglagesAvant;

    // Message thread, every 100 ms while listening or analysing: drives the cycle.
    void timerCallback() override;

private:
    void finirCapture();
    void recueillirResultat();
    void travailler (double frequence);

    mutable std::mutex verrou;
    juce::AudioBuffer<float> tamponCapture;
    juce::AudioBuffer<float> tamponAnalyse;
    double frequenceEchantillonnage = 0.0;
    double debutMs = 0.0;
    std::atomic<bool> captureEnCours { false };
    std::atomic<bool> resultatPret { false };
    std::thread travailleur;
    Resultat resultat;
    juce::String message;

    // tamponCapture's length, readable from the message thread while a prepare resizes.
    std::atomic<int> longueur { 0 };
    double limiteEcouteSecondes = 25.0;

    JUCE_DECLARE_NON_COPYABLE (Auto)
};
} // namespace velmora::autoreglage
