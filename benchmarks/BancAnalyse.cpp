#include "autoreglage/Analyse.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

// Auto's analysis of a full capture (six seconds of stereo at 48 kHz) must finish in
// well under a second on its worker thread.
namespace
{
// A voice-like capture: vowels (harmonics of 140 Hz) with a 150 ms "s" of band-passed
// noise every 600 ms, loud enough that the Threshold search needs the bisection.
juce::AudioBuffer<float> voixSynthetique()
{
    constexpr double fs = 48000.0;
    const auto n = static_cast<int> (6.0 * fs);
    juce::AudioBuffer<float> voix (2, n);
    juce::Random hasard (1234);
    juce::dsp::IIR::Filter<float> passeBande;
    passeBande.coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (fs, 6500.0f, 1.2f);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / fs;
        const auto dansSyllabe = std::fmod (t, 0.6);
        double x = 0.0;
        if (dansSyllabe < 0.42)
            for (int k = 1; k * 140 < 3500; ++k)
                x += 0.08 / k * std::sin (2.0 * juce::MathConstants<double>::pi * 140.0 * k * t);
        const auto bruit = passeBande.processSample (hasard.nextFloat() * 2.0f - 1.0f);
        if (dansSyllabe >= 0.45)
            x += 0.6 * bruit;
        voix.setSample (0, i, static_cast<float> (x));
        voix.setSample (1, i, static_cast<float> (x * 0.9));
    }
    return voix;
}

const juce::AudioBuffer<float>& capture()
{
    static const auto voix = voixSynthetique();
    return voix;
}

void BM_AnalyseSixSecondesStereo48k (benchmark::State& etat)
{
    velmora::autoreglage::Resultat resultat;
    for (auto _ : etat)
    {
        resultat = velmora::autoreglage::analyserCapture (capture(), 48000.0);
        benchmark::DoNotOptimize (resultat);
    }
    etat.SetLabel ((resultat.erreur.isNotEmpty() ? resultat.erreur : resultat.resume).toStdString());
}
BENCHMARK (BM_AnalyseSixSecondesStereo48k)->Unit (benchmark::kMillisecond);

void BM_ReperageSifflantes (benchmark::State& etat)
{
    for (auto _ : etat)
        benchmark::DoNotOptimize (velmora::autoreglage::reperageSifflantes (capture(), 48000.0));
}
BENCHMARK (BM_ReperageSifflantes)->Unit (benchmark::kMillisecond);

void BM_UnePasseMoteur (benchmark::State& etat)
{
    Reglages reglages;
    reglages.seuil = -25.0f;
    reglages.frequence = 4400.0f;
    for (auto _ : etat)
        benchmark::DoNotOptimize (velmora::autoreglage::reductionParSegment (capture(), 48000.0, reglages));
}
BENCHMARK (BM_UnePasseMoteur)->Unit (benchmark::kMillisecond);
} // namespace
