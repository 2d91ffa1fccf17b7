// The picture zit import reads, as the source of ZitImage::CopyFrom: its colours, narrowed to
// the entry layout and gathered into a palette for a palettized format.
#pragma once

#include "png/PngFile.h"
#include "tools/zit/PictureImage.h"
#include "tools/zit/ZitFormats.h"

#include <cstdint>
#include <memory>
#include <string>

class ImportSource {
public:
    // False, with the reason in `error`, when memory runs out or the picture has more
    // distinct colours than the format's palette holds.
    bool Build(const RgbaPicture& picture, const ZitFormat& format, std::string& error);

    PictureImage AsImage() const { return PictureImage(width, height, values.get(), entries, entryCount); }
    int EntryCount() const { return entryCount; }

private:
    std::unique_ptr<std::uint32_t[]> values;
    std::uint32_t entries[256] = {};
    int entryCount = 0;
    int width = 0;
    int height = 0;
};
