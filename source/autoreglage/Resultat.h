#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace velmora::autoreglage
{
// (parameter ID, plain value) pairs, in application order.
using ListeValeurs = std::vector<std::pair<juce::String, float>>;

struct Resultat
{
    ListeValeurs valeurs;
    juce::String resume;
    juce::String erreur; // empty on success
};
} // namespace velmora::autoreglage
