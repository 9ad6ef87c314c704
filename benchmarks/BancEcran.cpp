// Message-thread cost of one refresh tick of the display: with audio flowing (the
// 4096-point analysis, the history and the repaint of what changed, painted into an
// image as the window would), and without new audio once everything has fallen (which
// must cost almost nothing and repaint nothing). Goal with audio: under 2 ms on
// average and under 5 ms at worst. Times are the thread's CPU time; counters: the
// worst tick, and repaints per tick.

#include "OutilsMoteur.h"
#include "editor/Ecran.h"
#include "processor/SibilorProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int tailleBloc = 480;
constexpr int blocsParTour = 3; // about 33 ms of audio between two ticks

struct Banc
{
    SibilorProcessor processeur;
    SibilorEditor::Ecran ecran { processeur };
    std::vector<float> voix = essai::voixSynthetique (96000, fs, 3);
    size_t lu = 0;
    // An opaque window paints into an image without alpha, as this one.
    juce::Image image { juce::Image::RGB, 948, 236, true };
    juce::MidiBuffer midi;

    Banc()
    {
        processeur.setRateAndBufferSizeDetails (fs, tailleBloc);
        processeur.prepareToPlay (fs, tailleBloc);
        ecran.setBounds (0, 0, 948, 236);
    }

    void jouer()
    {
        juce::AudioBuffer<float> bloc (2, tailleBloc);
        for (int b = 0; b < blocsParTour; ++b)
        {
            for (int c = 0; c < 2; ++c)
                bloc.copyFrom (c, 0, voix.data() + lu, tailleBloc);
            lu = (lu + tailleBloc) % (voix.size() - tailleBloc);
            processeur.processBlock (bloc, midi);
        }
    }

    // The tick as the editor's timer runs it, then the paint the repaint asks for.
    void tour()
    {
        const auto avant = ecran.repeints();
        ecran.rafraichir();
        if (ecran.repeints() != avant)
        {
            juce::Graphics g (image);
            ecran.paintEntireComponent (g, false);
        }
    }
};

// The message thread's own CPU time: on a machine shared with other work, wall time
// would mostly measure the waits for a core.
double secondesDuFil()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

void tourAvecAudio (benchmark::State& etat)
{
    Banc banc;
    for (int t = 0; t < 30; ++t) // a display that has already seen a second of voice
    {
        banc.jouer();
        banc.tour();
    }
    double pire = 0.0;
    const auto repeintsAvant = banc.ecran.repeints();
    for (auto _ : etat)
    {
        banc.jouer(); // the audio thread's work, not timed
        const auto debut = secondesDuFil();
        banc.tour();
        const auto duree = secondesDuFil() - debut;
        pire = std::max (pire, duree);
        etat.SetIterationTime (duree);
    }
    etat.counters["pire_ms"] = pire * 1000.0;
    etat.counters["repeints_par_tour"] =
        static_cast<double> (banc.ecran.repeints() - repeintsAvant) / static_cast<double> (etat.iterations());
}
BENCHMARK (tourAvecAudio)->UseManualTime()->Unit (benchmark::kMillisecond);

void tourSansAudio (benchmark::State& etat)
{
    Banc banc;
    for (int t = 0; t < 30; ++t)
    {
        banc.jouer();
        banc.tour();
    }
    // The host stops; the spectrum and the readout fall to rest.
    for (int t = 0; t < 200; ++t)
        banc.tour();
    double pire = 0.0;
    const auto repeintsAvant = banc.ecran.repeints();
    for (auto _ : etat)
    {
        const auto debut = secondesDuFil();
        banc.tour();
        const auto duree = secondesDuFil() - debut;
        pire = std::max (pire, duree);
        etat.SetIterationTime (duree);
    }
    etat.counters["pire_ms"] = pire * 1000.0;
    etat.counters["repeints"] = static_cast<double> (banc.ecran.repeints() - repeintsAvant);
}
BENCHMARK (tourSansAudio)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
