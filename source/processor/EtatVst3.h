#pragma once

#include <cstddef>

// The VST3 wrapper appends its own data to the plug-in's state: eight zero bytes, its
// private tree (the bypass), the tree's size on eight bytes and "JUCEPrivateData". On
// restore it believes the size it finds there: a size larger than the block moves its
// reads before the block's start, and the tree it then reads can ask for gigabytes or
// billions of steps. It does so before our code runs, so the component's state is
// checked here first (EntreeVst3.cpp).
namespace etatVst3
{
// The largest component state handed on: the largest state text the plug-in reads,
// with room for the framework's header and trailer.
extern const std::size_t tailleMaximale;

// Whether the wrapper reads `donnees` safely: no trailer (the block goes to the plug-in
// as it is), or a trailer whose size leaves the zero bytes and the tree inside the
// block and whose tree is empty or exactly one the wrapper writes. At most
// tailleMaximale bytes.
bool lisible (const void* donnees, std::size_t taille);
} // namespace etatVst3
