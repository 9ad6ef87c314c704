// Speed of the de-essing engine alone and of the whole processor callback, mono and
// stereo at 48 kHz, with steady settings and with settings that move every block (the
// worst case: the smoothing never rests and the filter coefficients are recomputed on
// every sample). Counters, from CPU time: time per sample frame and the real-time
// factor on one core. Goal: stereo at 48 kHz at least 300 times faster than real time.

#include "hote/OutilsMoteur.h"
#include "dsp/MoteurSifflantes.h"
#include "processor/Parametres.h"
#include "processor/SibilorProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int dureeSource = 96000; // 2 s, long enough for the detector to see every kind of segment

Reglages reglagesFixes()
{
    Reglages r;
    r.seuil = -30.0f;
    r.frequence = 6000.0f;
    r.plage = 12.0f;
    return r;
}

// Frequency and Threshold change on every block.
Reglages reglagesMouvants (int64_t bloc)
{
    auto r = reglagesFixes();
    r.frequence = 2000.0f + 250.0f * static_cast<float> (bloc % 41);
    r.seuil = -45.0f + static_cast<float> (bloc % 40);
    return r;
}

void compteurs (benchmark::State& etat, int tailleBloc)
{
    const auto echantillons = static_cast<double> (etat.iterations()) * tailleBloc;
    // CPU time per sample frame (shown with its SI prefix, e.g. "50n" s), and seconds of
    // audio processed per second of CPU: the real-time factor.
    etat.counters["par_echantillon"] =
        benchmark::Counter (echantillons, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    etat.counters["temps_reel_x"] = benchmark::Counter (echantillons / fs, benchmark::Counter::kIsRate);
}

void moteur (benchmark::State& etat)
{
    const auto canaux = static_cast<int> (etat.range (0));
    const auto mouvants = etat.range (1) != 0;
    const auto tailleBloc = static_cast<int> (etat.range (2));
    const std::vector<float> sources[2] = { essai::voixSynthetique (dureeSource, fs, 3), essai::voixSynthetique (dureeSource, fs, 5) };
    std::vector<float> travail[2] = { std::vector<float> (tailleBloc), std::vector<float> (tailleBloc) };
    std::vector<float> reduction (tailleBloc), aigu (tailleBloc);
    std::vector<double> rapports (tailleBloc);

    MoteurSifflantes m;
    m.preparer (fs);
    int64_t bloc = 0;
    size_t position = 0;
    for (auto _ : etat)
    {
        for (int c = 0; c < canaux; ++c)
            std::copy_n (sources[c].begin() + static_cast<std::ptrdiff_t> (position), tailleBloc, travail[c].begin());
        float* pointeurs[2] = { travail[0].data(), travail[1].data() };
        m.traiter (pointeurs, canaux, tailleBloc, mouvants ? reglagesMouvants (bloc) : reglagesFixes(),
                   reduction.data(), aigu.data(), rapports.data());
        benchmark::DoNotOptimize (travail[0].data());
        benchmark::ClobberMemory();
        ++bloc;
        position = (position + tailleBloc) % (dureeSource - tailleBloc);
    }
    compteurs (etat, tailleBloc);
}

void processeur (benchmark::State& etat)
{
    const auto canaux = static_cast<int> (etat.range (0));
    const auto mouvants = etat.range (1) != 0;
    const auto tailleBloc = static_cast<int> (etat.range (2));
    const std::vector<float> sources[2] = { essai::voixSynthetique (dureeSource, fs, 3), essai::voixSynthetique (dureeSource, fs, 5) };

    SibilorProcessor p;
    const auto ensemble = canaux == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout disposition;
    disposition.inputBuses.add (ensemble);
    disposition.outputBuses.add (ensemble);
    if (! p.setBusesLayout (disposition))
    {
        etat.SkipWithError ("bus layout refused");
        return;
    }
    p.setRateAndBufferSizeDetails (fs, tailleBloc);
    p.prepareToPlay (fs, tailleBloc);

    auto* frequence = p.arbre().getParameter ("frequence");
    auto* seuil = p.arbre().getParameter ("seuil");
    // As a host's automation does: the new value, then the listeners (the parameter
    // tree's snapshot atomics follow only through them).
    const auto regler = [&] (const Reglages& r)
    {
        frequence->setValueNotifyingHost (frequence->convertTo0to1 (r.frequence));
        seuil->setValueNotifyingHost (seuil->convertTo0to1 (r.seuil));
    };
    regler (reglagesMouvants (1));
    if (std::abs (p.lireReglages().frequence - reglagesMouvants (1).frequence) > 1.0f)
    {
        etat.SkipWithError ("settings do not reach the processor");
        return;
    }
    regler (reglagesFixes());

    juce::AudioBuffer<float> tampon (canaux, tailleBloc);
    juce::MidiBuffer midi;
    int64_t bloc = 0;
    size_t position = 0;
    for (auto _ : etat)
    {
        if (mouvants)
            regler (reglagesMouvants (bloc));
        for (int c = 0; c < canaux; ++c)
            tampon.copyFrom (c, 0, sources[c].data() + position, tailleBloc);
        p.processBlock (tampon, midi);
        benchmark::DoNotOptimize (tampon.getReadPointer (0));
        benchmark::ClobberMemory();
        ++bloc;
        position = (position + tailleBloc) % (dureeSource - tailleBloc);
    }
    p.releaseResources();
    compteurs (etat, tailleBloc);
}
} // namespace

// Arguments: channel count, settings moving (1) or steady (0), block size (a host's
// small and usual blocks: what a block costs beyond its samples shows in the first).
BENCHMARK (moteur)->ArgNames ({ "canaux", "mouvants", "bloc" })->ArgsProduct ({ { 1, 2 }, { 0, 1 }, { 64, 512 } });
BENCHMARK (processeur)->ArgNames ({ "canaux", "mouvants", "bloc" })->ArgsProduct ({ { 1, 2 }, { 0, 1 }, { 64, 512 } });
