// The peak of a block: the largest magnitude, wherever it falls among the groups of
// four the processor takes at once, and never a NaN.

#include "dsp/Crete.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float pasUnNombre = std::numeric_limits<float>::quiet_NaN();
constexpr float infini = std::numeric_limits<float>::infinity();
} // namespace

TEST (Crete, LaCreteEstLaPlusGrandeMagnitudeEtJamaisUnNaN)
{
    const struct
    {
        std::string nom;
        std::vector<float> echantillons;
        float depart, attendue;
    } cas[] = {
        { "an empty block keeps the start", {}, 0.25f, 0.25f },
        { "a negative peak", { 0.1f, -0.9f, 0.3f }, 0.0f, 0.9f },
        { "the peak in a group of four", { 0.5f, -0.8f, 0.0f, 0.0f, 0.1f }, 0.0f, 0.8f },
        { "the peak after the groups of four", { 0.1f, 0.2f, 0.3f, 0.4f, -0.7f }, 0.0f, 0.7f },
        { "the peak at the end of the second group", { 0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.0f, 0.0f, -0.6f }, 0.0f, 0.6f },
        { "a start above every sample", { 0.1f, -0.2f, 0.3f, 0.4f, 0.5f }, 0.75f, 0.75f },
        { "NaN in a group and after it",
          { pasUnNombre, 0.2f, pasUnNombre, -0.3f, pasUnNombre, pasUnNombre, 0.1f },
          0.0f,
          0.3f },
        { "a block of NaN only", { pasUnNombre, pasUnNombre, pasUnNombre, pasUnNombre, pasUnNombre }, 0.125f, 0.125f },
        { "minus infinity", { 0.5f, -infini, 0.0f, 0.0f }, 0.0f, infini },
        { "negative zeros", { -0.0f, -0.0f, -0.0f, -0.0f, -0.0f }, 0.0f, 0.0f },
    };
    for (const auto& c : cas)
    {
        const auto n = static_cast<int> (c.echantillons.size());
        EXPECT_EQ (voies::plusGrandeMagnitude (c.echantillons.data(), n, c.depart), c.attendue) << c.nom;
    }
}

TEST (Crete, UnNaNNeCachePasLaCreteQuellesQueSoientLesPlaces)
{
    // Every length up to three groups of four and a tail, every place of the peak and of
    // a NaN.
    for (int longueur = 1; longueur <= 15; ++longueur)
        for (int pic = 0; pic < longueur; ++pic)
            for (int nan = 0; nan < longueur; ++nan)
            {
                if (nan == pic)
                    continue;
                std::vector<float> x (static_cast<size_t> (longueur), 0.25f);
                x[static_cast<size_t> (pic)] = -0.5f;
                x[static_cast<size_t> (nan)] = pasUnNombre;
                EXPECT_EQ (voies::plusGrandeMagnitude (x.data(), longueur, 0.0f), 0.5f)
                    << "length " << longueur << ", peak at " << pic << ", NaN at " << nan;
            }
}
