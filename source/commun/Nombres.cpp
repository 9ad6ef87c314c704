#include "commun/Nombres.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
const juce::String& moins()
{
    static const juce::String signe (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    return signe;
}

// |x| with `decimales` places as the framework writes them, the point made a comma.
juce::String chiffres (double x, int decimales)
{
    return juce::String (std::abs (x), decimales).replaceCharacter ('.', ',');
}

// To `decimales` places, halves away from zero; never -0.
double arrondi (double x, int decimales)
{
    const auto facteur = std::pow (10.0, decimales);
    const auto r = std::round (x * facteur) / facteur;
    return r == 0.0 ? 0.0 : r;
}

juce::String signe (double r, bool plus)
{
    return r < 0.0 ? moins() : (plus && r > 0.0 ? juce::String ("+") : juce::String());
}
} // namespace

juce::String texteDecimal (double x)
{
    const auto texte = chiffres (x, 1);
    // A value that rounds to nothing is written without a sign.
    return (x < 0.0 && texte.containsAnyOf ("123456789") ? moins() : juce::String()) + texte;
}

juce::String texteSigne (double x)
{
    const auto r = arrondi (x, 1);
    return signe (r, true) + texteDecimal (std::abs (r));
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

juce::String texteNombre (double x, int decimales)
{
    const auto r = arrondi (x, decimales);
    // The framework reads 0 places as "shortest form", which may be 1e+09: whole values
    // are written as integers.
    const auto texte = r == std::floor (r) ? juce::String (static_cast<juce::int64> (std::llround (std::abs (r))))
                                           : chiffres (r, decimales);
    return signe (r, false) + texte;
}

juce::String texteNombreSigne (double x, int decimales)
{
    return (arrondi (x, decimales) > 0.0 ? "+" : "") + texteNombre (x, decimales);
}

std::optional<double> lireNombre (juce::String texte)
{
    texte = texte.trim().replace (moins(), "-").replaceCharacter (',', '.');
    if (texte.isEmpty())
        return std::nullopt;
    const auto octets = texte.toStdString();
    char* fin = nullptr;
    errno = 0;
    const auto valeur = std::strtod (octets.c_str(), &fin);
    if (fin != octets.c_str() + octets.size() || errno == ERANGE || ! std::isfinite (valeur))
        return std::nullopt;
    return valeur;
}
