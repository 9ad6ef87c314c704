/*
 * Checks the window's number formatters against a table of inputs and exact strings, calling each
 * through a function pointer so that one loop covers them.
 */
#include "editor/Textes.h"
#include "theme/TexteUtf8.h"

#include <gtest/gtest.h>

namespace
{
struct Cas
{
    juce::String (*fonction) (double);
    double x;
    const char* attendu;
};

TEST (TextesFenetre, WriteNumbersWithADecimalCommaAndTheMinusSign)
{
    // The inputs sit at the rounding edges: −0.04 shows as zero and so loses its sign, while 999.6
    // gives "1000 Hz" because the unit follows the unrounded value.
    const Cas cas[] {
        { texteDecimal, 8.0, "8,0" },        { texteDecimal, 1.5, "1,5" },          { texteDecimal, 1.4966, "1,5" },
        { texteSigne, -20.0, "−20,0" },      { texteSigne, 0.04, "0,0" },           { texteSigne, -0.04, "0,0" },
        { texteSigne, 2.5, "+2,5" },         { texteSigne, 0.05, "+0,1" },          { texteSigne, -0.05, "−0,1" },
        { texteFrequence, 6000.0, "6,0 kHz" }, { texteFrequence, 12000.0, "12,0 kHz" }, { texteFrequence, 500.0, "500 Hz" },
        { texteFrequence, 999.6, "1000 Hz" }, { texteFrequence, 1000.0, "1,0 kHz" }, { textePourcent, 100.0, "100 %" },
        { textePourcent, 49.5, "50 %" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (c.fonction (c.x), velmora::utf8 (c.attendu)) << c.x;
}
} // namespace
