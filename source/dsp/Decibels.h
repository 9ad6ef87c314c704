#pragma once

// Decibels through the natural logarithm and exponential, which cost less than log10
// and pow and round the same way on every instruction set.
namespace sifflantes
{
inline constexpr double dixSurLn10 = 4.342944819032518;   // natural log to dB of power
inline constexpr double ln10Sur20 = 0.11512925464970229;  // dB to natural log of amplitude
inline constexpr double ln10Sur80 = 0.028782313662425573; // dB to natural log of a quarter of it
} // namespace sifflantes
