/*
 * Checks the conversion between numbers and the text shown to a French-style reader, in both
 * directions. Each test walks a table of inputs and expected results, with no state shared between
 * rows, so a case can be added or moved freely. Writing must give a decimal comma and the U+2212
 * minus; reading takes that form back and also the ASCII hyphen and the point.
 */
#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// The sign follows the rounded value: -0.04 gives "0,0" without a minus, while -0.05 gives "−0,1".
// Halves go away from zero, so 4.5 gives "5" and -4.5 gives "−5".
TEST (Nombres, AreWrittenWithADecimalCommaAndTheMinusSign)
{
    using Ecriture = juce::String (*) (double);
    // A plain function pointer carries one double and no further argument, so the lambda fixes the
    // decimals; it must stay captureless to convert.
    const Ecriture entier = [] (double x) { return texteNombre (x, 0); };
    const Ecriture centiemes = [] (double x) { return texteNombre (x, 2); };
    // The frequency rows pin the unit to the unrounded value: 999.6 is below 1000 and stays "1000
    // Hz", while 1000.0 becomes "1,0 kHz".
    const struct
    {
        const char* fonction;
        Ecriture ecrire;
        double x;
        const char* attendu;
    } cas[] {
        { "texteDecimal", texteDecimal, 8.0, "8,0" },
        { "texteDecimal", texteDecimal, 1.5, "1,5" },
        { "texteDecimal", texteDecimal, 1.4966, "1,5" },
        { "texteDecimal", texteDecimal, -1.5, "−1,5" },
        { "texteDecimal", texteDecimal, -0.04, "0,0" },
        { "texteSigne", texteSigne, -20.0, "−20,0" },
        { "texteSigne", texteSigne, 0.04, "0,0" },
        { "texteSigne", texteSigne, -0.04, "0,0" },
        { "texteSigne", texteSigne, 2.5, "+2,5" },
        { "texteSigne", texteSigne, 0.05, "+0,1" },
        { "texteSigne", texteSigne, -0.05, "−0,1" },
        { "texteFrequence", texteFrequence, 6000.0, "6,0 kHz" },
        { "texteFrequence", texteFrequence, 12000.0, "12,0 kHz" },
        { "texteFrequence", texteFrequence, 500.0, "500 Hz" },
        { "texteFrequence", texteFrequence, 999.6, "1000 Hz" },
        { "texteFrequence", texteFrequence, 1000.0, "1,0 kHz" },
        { "textePourcent", textePourcent, 100.0, "100 %" },
        { "textePourcent", textePourcent, 49.5, "50 %" },
        { "texteNombre", [] (double x) { return texteNombre (x); }, -23.5, "−23,5" },
        { "texteNombre", [] (double x) { return texteNombre (x); }, -50.0, "−50" },
        { "texteNombre", [] (double x) { return texteNombre (x); }, -0.04, "0" },
        { "texteNombre", [] (double x) { return texteNombre (x); }, 2.25, "2,3" },
        { "texteNombre", [] (double x) { return texteNombre (x); }, 1.0e9, "1000000000" },
        { "texteNombre (0 decimals)", entier, 4.5, "5" },
        { "texteNombre (0 decimals)", entier, -4.5, "−5" },
        { "texteNombre (2 decimals)", centiemes, 0.5, "0,50" },
        { "texteNombreSigne", [] (double x) { return texteNombreSigne (x); }, 12.0, "+12" },
        { "texteNombreSigne", [] (double x) { return texteNombreSigne (x); }, -12.0, "−12" },
        { "texteNombreSigne", [] (double x) { return texteNombreSigne (x); }, 0.0, "0" },
        { "texteNombreSigne", [] (double x) { return texteNombreSigne (x); }, 0.04, "0" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (c.ecrire (c.x), velmora::utf8 (c.attendu)) << c.fonction << " (" << c.x << ")";
}

TEST (Nombres, AreReadWithEitherMinusAndEitherDecimalMarkAndNothingAfter)
{
    // A valid start is not enough ("3 dB", "2,5,1"), though outer spaces are accepted. "1e999"
    // exceeds the range of double and must give no value rather than infinity.
    const struct
    {
        const char* texte;
        std::optional<double> attendu;
    } cas[] {
        { "−20", -20.0 },   { "-20", -20.0 },         { "25,5", 25.5 },           { "−25,5", -25.5 },
        { " 3.5 ", 3.5 },   { "0", 0.0 },             { "", std::nullopt },       { "  ", std::nullopt },
        { "3 dB", std::nullopt }, { "abc", std::nullopt }, { "inf", std::nullopt }, { "nan", std::nullopt },
        { "1e999", std::nullopt }, { "--3", std::nullopt }, { "2,5,1", std::nullopt },
    };
    // Comparing optionals keeps "0" (a value of 0.0) apart from empty text (no value). The
    // expected numbers are exact in binary, so no tolerance is needed.
    for (const auto& c : cas)
        EXPECT_EQ (lireNombre (velmora::utf8 (c.texte)), c.attendu) << "« " << c.texte << " »";
}
} // namespace
