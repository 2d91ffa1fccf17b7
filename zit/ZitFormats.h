// The format codes a texture is made in, one for each way a colour layout is stored: what the
// code means, the zit tool's name for it, and the arguments of ZitImage::Create that choose it.
// The table is made from the colour layouts (image/ColorLayout.h), so a new layout brings its
// codes. Any other code a file may carry is read by the same bit layout (ZitHeader); these are
// the ones a writer makes.
#pragma once

#include "image/ColorLayout.h"
#include "zit/ZitHeader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct ZitFormat {
    std::uint16_t code;
    const char* name;  // the tool's name: "pal8-rgb565"
    const ColorLayout* layout;
    int pixelBits;  // index bits when palettized, colour bits otherwise
    int colorBits;
    int colorKind;     // only 16-bit colours have more than one layout
    int paletteLimit;  // entries an index can name; 0 for direct colour

    constexpr bool IsPalettized() const { return paletteLimit != 0; }
    constexpr int IndexBits() const { return IsPalettized() ? pixelBits : 0; }
    // The layout of a colour value: of a palette entry when palettized, of a pixel otherwise.
    constexpr const char* Layout() const { return layout->name; }
    constexpr bool HasAlpha() const { return layout->HasAlpha(); }
};

// The ways a writer stores a layout, in the table's order: every layout as direct colour;
// 8-bit indices into entries of every layout wider than an index (an index into RGB332 entries
// would hold no more than the colour); 4-bit indices into the opaque ones of those.
constexpr bool ZitStoresLayout(const ColorLayout& layout, int indexBits)
{
    switch (indexBits) {
    case 0: return true;
    case 8: return layout.colorBits > 8;
    case 4: return layout.colorBits > 8 && !layout.HasAlpha();
    default: return false;
    }
}

// Calls `visit(layout, indexBits)` for each way a layout is stored, in the table's order
// (indexBits 0: direct colour).
template <class Visitor>
constexpr void ForEachStoredLayout(Visitor&& visit)
{
    for (const int indexBits : {0, 8, 4}) {
        for (const ColorLayout& layout : colorLayouts) {
            if (ZitStoresLayout(layout, indexBits))
                visit(layout, indexBits);
        }
    }
}

constexpr std::size_t ZitFormatCount()
{
    std::size_t count = 0;
    ForEachStoredLayout([&count](const ColorLayout&, int) { ++count; });
    return count;
}

// The tool's names: the layout's in lower case, behind "pal8-" or "pal4-" for a palette.
using ZitFormatNameText = std::array<char, 16>;
inline constexpr std::array<ZitFormatNameText, ZitFormatCount()> zitFormatNames = [] {
    std::array<ZitFormatNameText, ZitFormatCount()> names{};
    std::size_t row = 0;
    ForEachStoredLayout([&](const ColorLayout& layout, int indexBits) {
        ZitFormatNameText& name = names[row++];
        std::size_t length = 0;
        if (indexBits != 0) {
            for (const char c : {'p', 'a', 'l', static_cast<char>('0' + indexBits), '-'})
                name[length++] = c;
        }
        // The last byte stays the terminating 0: a longer name fails to compile.
        for (const char* c = layout.name; *c != '\0'; ++c)
            name.at(length++) = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
        name.at(length) = '\0';
    });
    return names;
}();

// Each row's code by the header's bit layout.
inline constexpr std::array<ZitFormat, ZitFormatCount()> zitFormats = [] {
    std::array<ZitFormat, ZitFormatCount()> formats{};
    std::size_t row = 0;
    ForEachStoredLayout([&](const ColorLayout& layout, int indexBits) {
        const int pixelBits = indexBits != 0 ? indexBits : layout.colorBits;
        formats[row] = {static_cast<std::uint16_t>((indexBits != 0 ? 0x8000 : 0) | pixelBits << 8 |
                                                   layout.colorKind << 4 | layout.colorBits / 8),
                        zitFormatNames[row].data(),
                        &layout,
                        pixelBits,
                        layout.colorBits,
                        layout.colorKind,
                        indexBits != 0 ? 1 << indexBits : 0};
        ++row;
    });
    return formats;
}();

// Each row says what its code says, by the header's own reading of a code.
constexpr bool ZitFormatsAgreeWithTheirCodes()
{
    for (const ZitFormat& format : zitFormats) {
        ZitHeader header{};
        header.format = format.code;
        if (header.PixelBits() != format.pixelBits || header.BytesPerColor() * 8 != format.colorBits ||
            header.ColorKind() != format.colorKind || header.IsPalettized() != format.IsPalettized())
            return false;
    }
    return true;
}
static_assert(ZitFormatsAgreeWithTheirCodes());

inline const ZitFormat* FindZitFormat(std::string_view name)
{
    for (const ZitFormat& format : zitFormats) {
        if (name == format.name)
            return &format;
    }
    return nullptr;
}

inline const ZitFormat* FindZitFormat(int code)
{
    for (const ZitFormat& format : zitFormats) {
        if (code == format.code)
            return &format;
    }
    return nullptr;
}
