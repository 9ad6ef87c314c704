// Compiled only so that its target makes the precompiled framework headers that the
// tools, tests and benchmarks start from.
