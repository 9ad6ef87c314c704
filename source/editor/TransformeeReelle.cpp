#include "TransformeeReelle.h"

#include <cmath>

TransformeeReelle::TransformeeReelle (int ordre)
    : longueur (1 << ordre),
      moitie (ordre - 1),
      entree (static_cast<size_t> (longueur / 2)),
      sortie (static_cast<size_t> (longueur / 2)),
      tournants (static_cast<size_t> (longueur / 2))
{
    for (size_t k = 0; k < tournants.size(); ++k)
        tournants[k] = std::polar (1.0, -juce::MathConstants<double>::twoPi * static_cast<double> (k) / longueur);
}

void TransformeeReelle::magnitudes (const float* signal, float* resultat) noexcept
{
    const auto m = static_cast<size_t> (longueur / 2);
    for (size_t n = 0; n < m; ++n)
        entree[n] = { signal[2 * n], signal[2 * n + 1] };
    moitie.perform (entree.data(), sortie.data(), false);

    // Z[k] = E[k] + i·O[k], E and O the spectra of the even and odd samples; then
    // X[k] = E[k] + e^(−2πik/N)·O[k].
    for (size_t k = 0; k <= m; ++k)
    {
        const auto z = std::complex<double> (sortie[k % m]);
        const auto zc = std::conj (std::complex<double> (sortie[(m - k) % m]));
        const auto pair = 0.5 * (z + zc);
        const auto impair = std::complex<double> (0.0, -0.5) * (z - zc);
        const auto tournant = k < m ? tournants[k] : std::complex<double> (-1.0, 0.0);
        // The root of the squared norm: the library's modulus guards against overflows
        // that spectra of audio samples never reach, at several times the cost.
        resultat[k] = static_cast<float> (std::sqrt (std::norm (pair + tournant * impair)));
    }
}
