#pragma once

#include "autoreglage/Resultat.h"
#include "dsp/Reglages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The analysis behind Auto: from a few seconds of captured track to a complete set
// of settings. Pure functions of their inputs; they run on Auto's worker thread and
// touch no shared state.
namespace velmora::autoreglage
{
// Where the voice's sibilants sit in the spectrum.
struct ReperageSifflantes
{
    int nombreTrames = 0;            // analysis frames judged sibilant
    double frequenceCrete = 0.0;     // Hz, centre of the loudest semitone band, 4 to 10 kHz
    double frequenceProposee = 0.0;  // Hz, multiple of 10 in 3500..9000
    std::vector<bool> segmentsSifflants; // bit s: a sibilant frame is centred in segment s
};

// The whole analysis. May throw (allocation failure); Auto reports that as a failure.
Resultat analyserCapture (const juce::AudioBuffer<float>& capture, double frequenceEchantillonnage);

// Samples per segment of the capture: 0.3 s, at least 1.
int longueurSegment (double frequenceEchantillonnage) noexcept;

// Samples per analysis frame (about 21.3 ms, a power of two in 256..8192); 0 when the
// rate is not a positive number.
int longueurTrame (double frequenceEchantillonnage) noexcept;

// The spectral scan: sibilant frames, their segments and the proposed Frequency.
ReperageSifflantes reperageSifflantes (const juce::AudioBuffer<float>& capture, double frequenceEchantillonnage);

// Centre (Hz) of the semitone band with the largest mean power between 4 and 10 kHz,
// in a summed power spectrum of `longueur` / 2 + 1 bins for frames of `longueur`
// samples. Ties keep the lower band.
double frequenceCreteBandes (const std::vector<double>& spectreSomme, int longueur, double frequenceEchantillonnage);

// The Frequency setting proposed for a band peak: 1.3 below it, to 10 Hz, in 3500..9000.
double proposerFrequence (double frequenceCrete) noexcept;

// Largest per-sample reduction (dB) that one offline engine pass applies within each
// segment of the capture.
std::vector<double> reductionParSegment (const juce::AudioBuffer<float>& capture, double frequenceEchantillonnage,
                                         const Reglages& reglages);

// Nearest-rank percentile of the values of the segments whose bit is set; 0 if none.
double centileReduction (const std::vector<double>& valeurs, const std::vector<bool>& segments, double fraction);

// The Threshold choice from the 90th-percentile reduction as a function of Threshold:
// -50, 0, or a twelve-step bisection for 5 dB brought to 0.5 dB. Empty when even -50 dB
// reduces the loudest sibilants by less than 1 dB.
std::optional<double> choisirSeuil (const std::function<double (double)>& reductionPourSeuil);

// "Les « s » à partir de 4,6 kHz, Threshold −23,5 dB → les plus forts calmés de 5 dB"
juce::String resumer (double frequenceProposee, double seuil, double reduction);

// Texts of the summary: kHz with one decimal, Threshold to 0.5 dB; decimal comma, U+2212.
juce::String texteKiloHertz (double frequence);
juce::String texteSeuil (double seuil);
} // namespace velmora::autoreglage
