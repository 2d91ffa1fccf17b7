#include "tools/zit/ImportSource.h"

#include "image/ColorCodec.h"

#include <map>
#include <new>

bool ImportSource::Build(const RgbaPicture& picture, const ZitFormat& format, std::string& error)
{
    const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    values.reset(new (std::nothrow) std::uint32_t[count]);
    if (values == nullptr) {
        error = "out of memory";
        return false;
    }
    std::map<std::uint32_t, std::uint32_t> indexOf;
    std::uint32_t* value = values.get();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x, ++value) {
            const std::uint32_t color = picture.Color(x, y);
            if (format.paletteLimit == 0) {
                *value = color;
                continue;
            }
            // Entries are stored in the entry layout: colours it cannot tell apart are one.
            const std::uint32_t entry = DecodeColorValue(EncodeColorValue(color, format.colorBits, format.colorKind),
                                                         format.colorBits, format.colorKind);
            const auto found = indexOf.try_emplace(entry, static_cast<std::uint32_t>(indexOf.size())).first;
            *value = found->second;
        }
    }
    entryCount = static_cast<int>(indexOf.size());
    if (entryCount > format.paletteLimit) {
        error = "the picture has " + std::to_string(entryCount) + " distinct colours as " +
                ColorLayoutName(format.colorBits, format.colorKind) + " entries, but " + format.name +
                " holds at most " + std::to_string(format.paletteLimit) +
                "; quantise it first, for example with \"pngquant " + std::to_string(format.paletteLimit) +
                " PICTURE.png\"";
        return false;
    }
    for (const auto& [color, index] : indexOf)
        entries[index] = color;
    width = picture.width;
    height = picture.height;
    return true;
}
