#pragma once

#include "Reglage.h"
#include "processor/SibilorProcessor.h"

#include <array>

// Settings as raw values in ID order ("seuil", "frequence", "plage", "mode", "ecoute",
// "sortie", "mix"), and the state block a processor saves once set to them.
namespace etatEssai
{
using Valeurs = std::array<float, parametres::nombre>;

// Two sets in which no value is a default and every value differs from the other set's
// but "ecoute", so that a restore that took either shows.
inline const Valeurs depart { -7.5f, 3000.0f, 2.0f, 0.0f, 1.0f, 6.5f, 55.0f };
inline const Valeurs autres { -31.5f, 8000.0f, 12.3f, 1.0f, 1.0f, -4.2f, 30.0f };

// Each parameter to its value of `v`, in ID order, one host gesture each.
inline void regler (SibilorProcessor& p, const Valeurs& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        essai::regler (p, parametres::identifiants[i], v[i]);
}

inline juce::MemoryBlock blocDe (const Valeurs& v)
{
    SibilorProcessor p;
    regler (p, v);
    juce::MemoryBlock bloc;
    p.getStateInformation (bloc);
    return bloc;
}
} // namespace etatEssai
