/*
 * Makes repeatable audio buffers, delays them and measures how far two of them differ, sample by
 * sample.
 */
#include "Signaux.h"

#include <cmath>

namespace signaux
{
juce::AudioBuffer<float> voix (int canaux, int echantillons, double frequence, int graine)
{
    juce::AudioBuffer<float> tampon (canaux, echantillons);
    juce::Random aleatoire (graine);
    // At 48000 Hz the period is 4800 samples, of which the first 1600 carry noise. The rate must
    // be at least 10 Hz, or the period is 0 and the modulo below divides by it.
    const auto periodeS = static_cast<int> (0.1 * frequence);
    for (int i = 0; i < echantillons; ++i)
    {
        const auto t = i / frequence;
        const auto voyelle = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                           + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 660.0 * t);
        const bool dansS = (i % periodeS) < periodeS / 3;
        // One draw per sample, shared by the channels, so the noise depends on the seed and not on
        // the channel count.
        const auto bruit = dansS ? 0.4 * (aleatoire.nextDouble() * 2.0 - 1.0) : 0.0;
        // The vowel drops by a tenth per channel: full on channel 0, 0.9 on channel 1.
        for (int c = 0; c < canaux; ++c)
            tampon.setSample (c, i, static_cast<float> (voyelle * (1.0 - 0.1 * c) + bruit));
    }
    return tampon;
}

juce::AudioBuffer<float> retarde (const juce::AudioBuffer<float>& source, int retard)
{
    juce::AudioBuffer<float> sortie (source.getNumChannels(), source.getNumSamples());
    sortie.clear();
    // With 10 samples and a delay of 3, the first 7 land at index 3 and the last 3 are lost; a
    // delay of the full length or more leaves silence.
    for (int c = 0; c < source.getNumChannels(); ++c)
        if (retard < source.getNumSamples())
            sortie.copyFrom (c, retard, source, c, 0, source.getNumSamples() - retard);
    return sortie;
}

float ecartMax (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers with nothing in common give 0, so a caller that cares about sizes has to check them
    // separately.
    float ecart = 0.0f;
    const auto canaux = juce::jmin (a.getNumChannels(), b.getNumChannels());
    const auto n = juce::jmin (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < canaux; ++c)
        for (int i = 0; i < n; ++i)
            ecart = juce::jmax (ecart, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return ecart;
}
} // namespace signaux
