#pragma once

#include "theme/Palette.h"

namespace essai
{
// The palette is process-wide: a test that switches it gives the previous one back when
// it ends, even through a failed assertion's early return, so that the next test paints
// in the palette it expects.
class GardePalette
{
public:
    explicit GardePalette (const velmora::theme::Palette* palette = velmora::theme::paletteActuelle)
        : avant (velmora::theme::paletteActuelle)
    {
        velmora::theme::paletteActuelle = palette;
    }
    ~GardePalette() { velmora::theme::paletteActuelle = avant; }
    GardePalette (const GardePalette&) = delete;
    GardePalette& operator= (const GardePalette&) = delete;

private:
    const velmora::theme::Palette* const avant;
};
} // namespace essai
