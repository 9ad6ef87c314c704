#include "autoreglage/RegleCapture.h"

#include <cmath>

namespace velmora::autoreglage
{
namespace
{
constexpr double secondesCapture = 6.0;
constexpr double secondesMinimum = 2.0;
constexpr float creteAudible = 0.001f; // -60 dBFS
} // namespace

int RegleCapture::longueur (double frequence) noexcept
{
    // A rate the capture cannot be sized for leaves it empty, so Auto refuses to start.
    if (! std::isfinite (frequence) || frequence <= 0.0 || frequence * secondesCapture > 1.0e9)
        return 0;
    return static_cast<int> (std::ceil (secondesCapture * frequence));
}

bool RegleCapture::audible (const juce::AudioBuffer<float>& bloc, int n) noexcept
{
    return bloc.getMagnitude (0, n) >= creteAudible;
}

bool RegleCapture::suffisante (int echantillons, double frequence) noexcept
{
    return echantillons >= static_cast<int> (frequence * secondesMinimum);
}
} // namespace velmora::autoreglage
