#pragma once

// The peak of a block of samples, four at a time where the processor has SSE2.
namespace voies
{
// Largest magnitude of n samples and `depart`, as a running maximum takes it: a sample
// enters only when it is greater, so a NaN never enters.
float plusGrandeMagnitude (const float* x, int n, float depart) noexcept;
} // namespace voies
