#pragma once

#include "processor/SibilorProcessor.h"

#include <juce_core/juce_core.h>

namespace essai
{
// Sets the parameter `id` of `processeur` to a plain value (in its unit), as one host
// gesture, clamped and snapped as every change that is not the host's. An unknown ID
// fails the test rather than being skipped: a misspelt ID would test nothing.
void regler (SibilorProcessor& processeur, const juce::String& id, float valeur);
} // namespace essai
