// A palette for a picture with more colours than a palette holds, and the search that maps
// colours to its entries. Colours are gathered into a weighted histogram, the histogram is cut
// into boxes by variance (each cut where it lowers the squared error most), and the boxes' means
// are refined by k-means passes. Distances are plain squared differences of the channels the
// layout stores, so the palette serves the error a person measures; with alpha stored, colour
// is premultiplied by it, so a transparent texel's colour costs nothing and a faint one's little.
#pragma once

#include "tools/zit/ColorLevel.h"
#include "tools/zit/ShownValues.h"
#include "zit/ZitPaletteSearch.h"

#include <cstdint>

// A colour as a point of the space the palette is built and searched in: premultiplied by its
// alpha when alpha is stored, otherwise the colour alone with alpha 0.
std::uint32_t PaletteSpaceColor(std::uint32_t color, bool withAlpha);

// Up to `limit` (at most 256) entries, each made of values the layout shows, for the colours of
// `levels` together (one palette serves a whole mipmap chain). With `spanning` (for dithering),
// the entries lowest and highest in each channel move out to the extremes of the colours they
// stand for, so that error diffusion can reach every colour of the picture, a ramp's ends too.
// Their count; 0 when memory runs out.
int BuildPalette(const ColorLevel* const* levels, int levelCount, const ShownValues& shown, int limit, bool spanning,
                 std::uint32_t (&entries)[256]);

// The index of the entry nearest a colour, in the space the palette was built in.
class PaletteMatcher {
public:
    PaletteMatcher(const std::uint32_t* entries, int count, bool withAlpha);
    std::uint32_t Nearest(std::uint32_t color) { return search.Nearest(PaletteSpaceColor(color, withAlpha)); }

private:
    bool withAlpha;
    ZitPaletteSearch search;
};
