#include "tools/zit/ImportLevels.h"

#include "tools/zit/ImportSource.h"
#include "tools/zit/LevelMapping.h"
#include "tools/zit/Quantiser.h"
#include "tools/zit/Resample.h"
#include "tools/zit/ShownValues.h"

#include <cmath>
#include <vector>

namespace {

// The alpha from which a texel counts as covered: ARGB1555 stores alpha as one bit, set from
// 128 on, so its coverage is the share of set bits whatever the reference says.
int CoverageThreshold(const ZitFormat& format, double reference)
{
    if (format.colorBits == 16 && format.colorKind == ARGB1555)
        return 128;
    return static_cast<int>(std::ceil(reference * 255.0));
}

// Level 0 and, when a chain is asked for, every level of the chain that has pixels, each made
// from level 0 by the filter: a box without other options (--dither alone), or what the options
// say, colour weighted by alpha.
bool MakeChain(ColorLevel level0, const ImportOptions& options, std::vector<ColorLevel>& levels)
{
    const ZitFormat& format = *options.format;
    ZitHeader header{};
    header.Init(format.code, 0, options.mipmaps ? ZitMipmapFlag : 0, level0.width, level0.height, 0);
    ResampleSettings settings;
    settings.filter = options.mipmapFilter.value_or(ResampleFilter::Box);
    settings.linear = options.linear;
    // A format without alpha shows every texel's colour, a transparent one's too: each lends
    // its colour in full.
    settings.alphaWeighted = options.FiltersMipmaps() && format.HasAlpha();
    const int threshold = CoverageThreshold(format, options.keepCoverage);
    const double coverage = AlphaCoverage(level0, threshold);
    levels.push_back(std::move(level0));
    for (int level = 1; options.mipmaps && level < header.LevelCount(); ++level) {
        int width = 0;
        int height = 0;
        header.LevelDimensions(level, width, height);
        if (width < 1 || height < 1)
            break;
        ColorLevel made;
        if (!ResizeLevel(levels.front(), width, height, settings, made))
            return false;
        if (options.keepCoverage >= 0)
            KeepAlphaCoverage(made, threshold, coverage);
        levels.push_back(std::move(made));
    }
    return true;
}

struct LevelPalette {
    std::uint32_t entries[256] = {};
    int count = 0;
    ColorLevel exactIndices;  // level 0's own indices, when its colours fit
    bool reduced = false;
};

// The picture's own colours when they fit the palette, otherwise a palette built for every
// level together. False when memory runs out.
bool ChoosePalette(const std::vector<ColorLevel>& levels, const ZitFormat& format, const ShownValues& shown,
                   bool dither, LevelPalette& palette)
{
    palette.count = GatherPalette(levels.front(), format, palette.entries, &palette.exactIndices);
    if (palette.count < 0)
        return false;
    palette.reduced = palette.count > format.paletteLimit;
    if (!palette.reduced)
        return true;
    std::vector<const ColorLevel*> all;
    for (const ColorLevel& level : levels)
        all.push_back(&level);
    palette.count =
        BuildPalette(all.data(), static_cast<int>(all.size()), shown, format.paletteLimit, dither, palette.entries);
    return palette.count > 0;
}

void StoreLevel(const ColorLevel& values, int level, ZitImage& texture)
{
    for (int y = 0; y < values.height; ++y) {
        for (int x = 0; x < values.width; ++x) {
            if (level == 0)
                texture.SetPixel(x, y, values.At(x, y), 1);
            else
                texture.SetLevelPixel(level, x, y, values.At(x, y), 1);
        }
    }
}

// Each level narrowed to the format, or mapped to the palette, and stored; the levels past the
// first one without room in the pixel block are left, as the writer leaves them. False when
// memory runs out.
bool StoreLevels(const std::vector<ColorLevel>& levels, const ZitFormat& format, const ShownValues& shown,
                 const LevelPalette& palette, Dithering dithering, ZitImage& texture)
{
    for (int k = 0; k < palette.count; ++k)
        texture.SetPaletteColor(k, palette.entries[k]);
    PaletteMatcher matcher(palette.entries, palette.count, shown.Stores(3));
    for (std::size_t level = 0; level < levels.size(); ++level) {
        if (level > 0 && !texture.LevelStored(static_cast<int>(level)))
            break;
        ColorLevel values;
        const bool exact = format.IsPalettized() && level == 0 && !palette.reduced;
        if (!exact && !(format.IsPalettized()
                            ? MapLevelToPalette(levels[level], shown, palette.entries, matcher, dithering, values)
                            : NarrowLevel(levels[level], shown, dithering, values)))
            return false;
        StoreLevel(exact ? palette.exactIndices : values, static_cast<int>(level), texture);
    }
    return true;
}

}  // namespace

bool MakeTextureLevels(ColorLevel level0, const ImportOptions& options, ZitImage& texture, bool& reduced,
                       std::string& error)
{
    const ZitFormat& format = *options.format;
    const int width = level0.width;
    const int height = level0.height;
    const ShownValues shown(format.colorBits, format.colorKind);
    std::vector<ColorLevel> levels;
    LevelPalette palette;
    error = options.input + ": out of memory";
    if (!MakeChain(std::move(level0), options, levels) ||
        (format.IsPalettized() && !ChoosePalette(levels, format, shown, options.dither, palette)))
        return false;
    reduced = palette.reduced;
    if (texture.Create(format.colorBits, format.colorKind, palette.count, format.IndexBits(), width, height,
                       static_cast<int>(static_cast<std::uint32_t>(options.extra)),
                       options.mipmaps ? ZitMipmapFlag : 0) == 0) {
        error = TooLargeText(format, width, height);
        return false;
    }
    const Dithering dithering = !options.dither             ? Dithering::None
                                : options.keepCoverage >= 0 ? Dithering::ColourOnly
                                                            : Dithering::ColourAndAlpha;
    return StoreLevels(levels, format, shown, palette, dithering, texture);
}
