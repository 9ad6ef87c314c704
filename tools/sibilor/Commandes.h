#pragma once

#include <juce_core/juce_core.h>

// The commands of the sibilor tool. Each takes the arguments after its name and
// returns the process exit code: 0 done, 1 a file or the work failed, 2 the command
// line is wrong. Help goes to stdout, errors to stderr.
int commandeInfo (const juce::StringArray& arguments);
int commandeRendu (const juce::StringArray& arguments);
int commandeChef (const juce::StringArray& arguments);

// -h, --help or --aide: every command answers them with its help.
bool estDemandeAide (const juce::String& argument);
