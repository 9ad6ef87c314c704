/*
 * Builds the theme's fonts from the platform's default typefaces.
 */
#include "theme/Polices.h"

namespace velmora::theme
{
juce::Font policeTitre (float hauteur)
{
    // The extra spacing is a fraction of the height: 1.6 at height 10.
    return police (hauteur, juce::Font::bold).withExtraKerningFactor (0.16f);
}

juce::Font police (float hauteur, int style)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), hauteur, style);
}

juce::Font policeMono (float hauteur, int style)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), hauteur, style);
}
} // namespace velmora::theme
