// The format codes a texture is made in, one row each: what the code means, the zit tool's
// name for it, and the arguments of ZitImage::Create that choose it. Any other code a file may
// carry is read by the same bit layout (ZitHeader); these are the ones a writer makes.
#pragma once

#include "image/ColorCodec.h"
#include "zit/ZitHeader.h"

#include <cstdint>
#include <string_view>

// The layout of one stored colour value ("RGB565"), or nullptr when no codec reads it.
constexpr const char* ColorLayoutName(int colorBits, int colorKind)
{
    switch (colorBits) {
    case 8: return "RGB332";
    case 16:
        switch (colorKind) {
        case RGB565: return "RGB565";
        case ARGB1555: return "ARGB1555";
        case ARGB4444: return "ARGB4444";
        default: return nullptr;
        }
    case 24: return "RGB888";
    case 32: return "ARGB8888";
    default: return nullptr;
    }
}

constexpr bool ColorLayoutHasAlpha(int colorBits, int colorKind)
{
    return colorBits == 32 || (colorBits == 16 && (colorKind == ARGB1555 || colorKind == ARGB4444));
}

struct ZitFormat {
    std::uint16_t code;
    const char* name;  // the tool's name: "pal8-rgb565"
    int pixelBits;     // index bits when palettized, colour bits otherwise
    int colorBits;
    int colorKind;     // only 16-bit colours have more than one layout
    int paletteLimit;  // entries an index can name; 0 for direct colour

    constexpr bool IsPalettized() const { return paletteLimit != 0; }
    constexpr int IndexBits() const { return IsPalettized() ? pixelBits : 0; }
    // The layout of a colour value: of a palette entry when palettized, of a pixel otherwise.
    constexpr const char* Layout() const { return ColorLayoutName(colorBits, colorKind); }
    constexpr bool HasAlpha() const { return ColorLayoutHasAlpha(colorBits, colorKind); }
};

inline constexpr ZitFormat zitFormats[] = {
    {0x0801, "rgb332", 8, 8, 0, 0},
    {0x1002, "rgb565", 16, 16, RGB565, 0},
    {0x1012, "argb1555", 16, 16, ARGB1555, 0},
    {0x1042, "argb4444", 16, 16, ARGB4444, 0},
    {0x1803, "rgb888", 24, 24, 0, 0},
    {0x2084, "argb8888", 32, 32, ARGB8888, 0},
    {0x8802, "pal8-rgb565", 8, 16, RGB565, 256},
    {0x8812, "pal8-argb1555", 8, 16, ARGB1555, 256},
    {0x8842, "pal8-argb4444", 8, 16, ARGB4444, 256},
    {0x8803, "pal8-rgb888", 8, 24, 0, 256},
    {0x8884, "pal8-argb8888", 8, 32, ARGB8888, 256},
    {0x8402, "pal4-rgb565", 4, 16, RGB565, 16},
    {0x8403, "pal4-rgb888", 4, 24, 0, 16},
};

// Each row says what its code says, by the header's own reading of a code.
constexpr bool ZitFormatsAgreeWithTheirCodes()
{
    for (const ZitFormat& format : zitFormats) {
        ZitHeader header{};
        header.format = format.code;
        if (header.PixelBits() != format.pixelBits || header.BytesPerColor() * 8 != format.colorBits ||
            header.ColorKind() != format.colorKind || header.IsPalettized() != format.IsPalettized() ||
            (format.IsPalettized() && format.paletteLimit != 1 << format.pixelBits))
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
