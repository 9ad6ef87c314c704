#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

// The magnitudes of a real signal's spectrum from a complex transform of half its
// length: the even samples go in as real parts and the odd ones as imaginary parts,
// and the two interleaved spectra are separated afterwards. The framework's real
// transform runs a complex transform of the whole length, twice the work.
class TransformeeReelle
{
public:
    explicit TransformeeReelle (int ordre); // 2^ordre real samples

    int taille() const noexcept { return longueur; }

    // From `signal` (taille() samples), the magnitudes of bins 0 to taille() / 2 into
    // `magnitudes` (taille() / 2 + 1 values). No allocation.
    void magnitudes (const float* signal, float* magnitudes) noexcept;

private:
    int longueur;
    juce::dsp::FFT moitie;
    std::vector<juce::dsp::Complex<float>> entree, sortie;
    std::vector<std::complex<double>> tournants; // e^(−2πik / taille), k < taille / 2
};
