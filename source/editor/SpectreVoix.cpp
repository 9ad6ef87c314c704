/*
 * Turns the latest samples into one level per pixel column. Each tick, analyser() windows and
 * transforms them, colonnesBrutes() reads each column's band into spectreBrut, and lisser()
 * carries that into spectreAffiche; without new audio, chuter() lowers the shown levels instead.
 * redimensionner() must run first, since it sets the columns and their edges.
 */
#include "SpectreVoix.h"

#include <algorithm>
#include <cmath>

SpectreVoix::SpectreVoix()
    : fenetre (static_cast<size_t> (taille)),
      tamponFft (static_cast<size_t> (taille), 0.0f),
      magnitudes (static_cast<size_t> (taille / 2 + 1), 0.0f)
{
    for (int i = 0; i < taille; ++i)
        fenetre[static_cast<size_t> (i)] = static_cast<float> (
            0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (taille - 1)));
}

void SpectreVoix::redimensionner (int colonnes)
{
    // A negative count becomes 0. There is one more edge than columns, so bords[j + 1] exists for
    // the last one.
    const auto n = static_cast<size_t> (std::max (colonnes, 0));
    spectreAffiche.resize (n, plancher);
    spectreBrut.resize (n, plancher);
    bords.resize (n + 1);
    for (size_t j = 0; j <= n; ++j)
        bords[j] = frequenceA (static_cast<double> (j), static_cast<double> (n));
}

double SpectreVoix::frequenceA (double position, double largeur) noexcept
{
    const auto t = largeur > 0.0 ? std::clamp (position / largeur, 0.0, 1.0) : 0.0;
    return frequenceBasse * std::pow (etendue, t);
}

float SpectreVoix::niveauBande (const float* m, double f0, double f1, double fs) noexcept
{
    const auto parHz = taille / fs;
    const auto b0 = f0 * parHz;
    const auto b1 = f1 * parHz;
    constexpr int dernier = taille / 2 - 1; // 2047: bin 2048 (Nyquist) is never read

    double magnitude = 0.0;
    // At 48 kHz a bin is 11.7 Hz wide: a 50 to 50.33 Hz column is centred on bin 4.28 and mixes
    // bins 4 and 5. The clamp keeps k + 1 within 2047.
    if (b1 - b0 < 1.0)
    {
        // Narrower than a bin: power interpolated between the two bins around the centre.
        const auto c = std::clamp (std::sqrt (f0 * f1) * parHz, 1.0, static_cast<double> (dernier - 1));
        const auto k = static_cast<int> (c);
        const auto t = c - k;
        const double a = m[k], b = m[k + 1];
        magnitude = std::sqrt ((1.0 - t) * a * a + t * b * b);
    }
    else
    {
        // Starting at 1 leaves out the constant component; a band past the last bin reads bin
        // 2047.
        const auto premier = std::clamp (static_cast<int> (std::floor (b0)), 1, dernier);
        const auto fin = std::clamp (static_cast<int> (std::ceil (b1)), 1, dernier);
        for (int k = premier; k <= fin; ++k)
            magnitude = std::max (magnitude, static_cast<double> (m[k]));
    }
    // ÷ 1024: a full-scale sine reads about 0 dB (4096 points, window gain 0.5, one side).
    return static_cast<float> (std::max (20.0 * std::log10 (magnitude / 1024.0 + 1.0e-9), static_cast<double> (plancher)));
}

bool SpectreVoix::analyser (const FluxMesures& flux, double fs)
{
    if (flux.positionAnneau() == dernierAnneau)
    {
        // Three still ticks hold the picture; the fall starts on the fourth.
        ++toursSansAudio;
        return toursSansAudio > toursAvantChute && chuter();
    }

    dernierAnneau = flux.lireFenetre (tamponFft.data(), taille);
    toursSansAudio = 0;
    for (int j = 0; j < taille; ++j)
        tamponFft[static_cast<size_t> (j)] *= fenetre[static_cast<size_t> (j)];
    transformee.magnitudes (tamponFft.data(), magnitudes.data());

    colonnesBrutes (frequenceEffective (fs));
    lisser();
    return true;
}

void SpectreVoix::colonnesBrutes (double fs) noexcept
{
    for (size_t j = 0; j < spectreBrut.size(); ++j)
        spectreBrut[j] = niveauBande (magnitudes.data(), bords[j], bords[j + 1], fs);
}

void SpectreVoix::lisser() noexcept
{
    const auto n = spectreBrut.size();
    for (size_t j = 0; j < n; ++j)
    {
        const auto avant = spectreBrut[j > 0 ? j - 1 : 0];
        const auto apres = spectreBrut[std::min (j + 1, n - 1)];
        const auto cible = 0.25f * avant + 0.5f * spectreBrut[j] + 0.25f * apres;
        // From −20 dB, a target of −40 shows −21.2, while −10 shows at once.
        spectreAffiche[j] = std::max (spectreAffiche[j] - chute, cible);
    }
}

bool SpectreVoix::chuter() noexcept
{
    // Stays false once every column is on the floor.
    bool bouge = false;
    for (auto& niveau : spectreAffiche)
        if (niveau > plancher)
        {
            niveau = std::max (niveau - chute, plancher);
            bouge = true;
        }
    return bouge;
}
