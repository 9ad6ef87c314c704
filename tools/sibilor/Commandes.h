#pragma once

#include <juce_core/juce_core.h>

// The commands of the sibilor tool. Each takes the arguments after its name and
// returns the process exit code.
int commandeInfo (const juce::StringArray& arguments);
int commandeRendu (const juce::StringArray& arguments);
int commandeChef (const juce::StringArray& arguments);
