// The values a level's colours are stored as: for direct colour the colours themselves (which
// storing narrows by keeping each channel's top bits) or, dithered, the nearest colour the
// layout shows with the error carried on to the neighbours; for a palette, the index of the
// nearest entry, dithered or not. Dithering is serpentine Floyd-Steinberg error diffusion over
// the channels the layout stores.
#pragma once

#include "tools/zit/ColorLevel.h"
#include "tools/zit/Quantiser.h"
#include "tools/zit/ShownValues.h"

// Which channels carry their error on. Alpha kept for an alpha test (--keep-coverage) is rounded
// alone: diffused, its coverage would follow the mean alpha rather than the share kept.
enum class Dithering { None, ColourOnly, ColourAndAlpha };

// `values` is made the size of `level`; false when memory runs out.
bool NarrowLevel(const ColorLevel& level, const ShownValues& shown, Dithering dithering, ColorLevel& values);
bool MapLevelToPalette(const ColorLevel& level, const ShownValues& shown, const std::uint32_t* entries,
                       PaletteMatcher& matcher, Dithering dithering, ColorLevel& indices);
