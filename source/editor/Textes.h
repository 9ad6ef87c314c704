#pragma once

#include <juce_core/juce_core.h>

// The window's French number texts: a decimal comma and the minus sign U+2212. They
// differ from the parameters' host texts, which use a point and an ASCII minus.

// One decimal, trailing zero kept: 8 gives "8,0".
juce::String texteDecimal (double x);

// Rounded to a tenth, "+" above 0, "−" below, no sign at 0: 2.5 gives "+2,5".
juce::String texteSigne (double x);

// "6,0 kHz" from 1000 Hz on, "500 Hz" below.
juce::String texteFrequence (double x);

// The nearest integer and " %": 100 gives "100 %".
juce::String textePourcent (double x);
