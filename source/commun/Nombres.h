#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers as the product shows them to its users (the window, Auto's summary, the
// tool): a decimal comma and the minus sign U+2212, never a point or an ASCII minus.
// The parameters' own host texts (a point and an ASCII minus) are not these.

// The window's forms, decimals kept.
// One decimal, the one nearest the binary value, trailing zero kept: 8 gives "8,0".
juce::String texteDecimal (double x);
// Rounded to a tenth, halves away from zero; "+" above 0, "−" below, no sign at 0:
// 2.5 gives "+2,5", 0.04 gives "0,0".
juce::String texteSigne (double x);
// "6,0 kHz" from 1000 Hz on, "500 Hz" below.
juce::String texteFrequence (double x);
// The nearest integer and " %": 100 gives "100 %".
juce::String textePourcent (double x);

// The short forms of summaries, scale ends and the tool: rounded to `decimales`
// (halves away from zero), written without decimals when whole: "−23,5", "−50", "0".
juce::String texteNombre (double x, int decimales = 1);
// The same with "+" above 0: "+12", "−12", "0".
juce::String texteNombreSigne (double x, int decimales = 1);

// A number typed by a user: ASCII or U+2212 minus, decimal point or comma, nothing
// after it. Nothing for anything else (empty, trailing text, inf, NaN, out of range).
std::optional<double> lireNombre (juce::String texte);
