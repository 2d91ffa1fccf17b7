// The values a level's colours are stored as: for direct colour the colours themselves (which
// storing narrows by keeping each channel's top bits) or, dithered, the nearest colour the
// layout shows with the error carried on to the neighbours; for a palette, the index of the
// nearest entry, dithered or not. Dithering is serpentine Floyd-Steinberg error diffusion over
// the channels the layout stores.
#pragma once

#include "tools/zit/ColorLevel.h"
#include "tools/zit/Quantiser.h"
#include "tools/zit/ShownValues.h"

// `values` is made the size of `level`; false when memory runs out.
bool NarrowLevel(const ColorLevel& level, const ShownValues& shown, bool dither, ColorLevel& values);
bool MapLevelToPalette(const ColorLevel& level, const ShownValues& shown, const std::uint32_t* entries,
                       PaletteMatcher& matcher, bool dither, ColorLevel& indices);
