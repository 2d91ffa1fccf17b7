// The picture zit import reads, as the source of ZitImage::CopyFrom: its colours, narrowed to
// the entry layout and gathered into a palette for a palettized format.
#pragma once

#include "tools/zit/ColorLevel.h"
#include "tools/zit/PictureImage.h"
#include "zit/ZitFormats.h"

#include <cstdint>
#include <string>

// The distinct colours of `level` as entries of the format's layout (colours the layout cannot
// tell apart are one), in the order they first appear, with each pixel's index into them in
// `indices` when it is not null. Counting stops as soon as there are more than the palette
// holds: then the palette limit plus 1. -1 when memory runs out.
int GatherPalette(const ColorLevel& level, const ZitFormat& format, std::uint32_t (&entries)[256], ColorLevel* indices);

// "a W x H FORMAT texture is too large to hold".
std::string TooLargeText(const ZitFormat& format, int width, int height);

class ImportSource {
public:
    // False, with the reason in `error`, when memory runs out. A picture with more distinct
    // colours than the format's palette holds gets a palette built for it (see Reduced).
    bool Build(ColorLevel picture, const ZitFormat& format, std::string& error);

    PictureImage AsImage() const
    {
        return PictureImage(values.width, values.height, values.colors.get(), entries, entryCount);
    }
    int EntryCount() const { return entryCount; }
    // Whether the picture's colours were more than the palette holds.
    bool Reduced() const { return reduced; }

private:
    ColorLevel values;
    std::uint32_t entries[256] = {};
    int entryCount = 0;
    bool reduced = false;
};
