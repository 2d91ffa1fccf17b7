// Filtered scaling of a level, for --size with --filter and for filtered mipmap chains, through
// stb_image_resize (Debian's libstb-dev); and the alpha-test coverage a chain keeps.
#pragma once

#include "tools/zit/ColorLevel.h"

enum class ResampleFilter { Box, Triangle, Mitchell };

struct ResampleSettings {
    ResampleFilter filter = ResampleFilter::Box;
    // Colour filtered in linear light, through the sRGB transfer; alpha is linear either way.
    bool linear = false;
    // Colour weighted by alpha (premultiplied while filtering): a transparent texel lends none.
    bool alphaWeighted = false;
};

// `source` scaled to width x height into `scaled`; false when memory runs out.
bool ResizeLevel(const ColorLevel& source, int width, int height, const ResampleSettings& settings, ColorLevel& scaled);

// The share (0 to 1) of the level's texels whose alpha is at least `threshold`.
double AlphaCoverage(const ColorLevel& level, int threshold);
// Scales the level's alpha by the factor that brings its coverage at `threshold` nearest to
// `share` (a filtered level's alpha is softer than level 0's, so alpha-tested detail thins out
// from level to level without it).
void KeepAlphaCoverage(ColorLevel& level, int threshold, double share);
