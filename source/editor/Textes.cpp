/*
 * Formats values for the window, each text built from a number rounded to what is shown.
 */
#include "editor/Textes.h"

#include "theme/TexteUtf8.h"

#include <cmath>

juce::String texteDecimal (double x)
{
    return juce::String (x, 1).replace (".", ",");
}

juce::String texteSigne (double x)
{
    // Rounding comes before the sign is chosen, so −0.04 gives "0,0" without a minus.
    const auto r = std::round (x * 10.0) / 10.0;
    const auto signe = r > 0.0 ? juce::String ("+") : r < 0.0 ? "−"_u8 : juce::String();
    return signe + texteDecimal (std::abs (r));
}

juce::String texteFrequence (double x)
{
    if (x >= 1000.0)
        return texteDecimal (x / 1000.0) + " kHz";
    return juce::String (juce::roundToInt (x)) + " Hz";
}

juce::String textePourcent (double x)
{
    return juce::String (juce::roundToInt (x)) + " %";
}
