// The texture formats the zit tool builds, by their command-line names, with the arguments of
// ZitImage::Create that make each, and the names of stored colour layouts for people.
#pragma once

#include "image/ColorCodec.h"
#include "zit/ZitHeader.h"

#include <string>

struct ZitFormatChoice {
    const char* name;
    int colorBits;
    int colorKind;     // only 16-bit colours have more than one layout
    int paletteLimit;  // entries a palettized format can index; 0 for direct colour
    int indexBits;
};

inline constexpr ZitFormatChoice zitFormatChoices[] = {
    {"rgb332", 8, 0, 0, 0},
    {"rgb565", 16, RGB565, 0, 0},
    {"argb1555", 16, ARGB1555, 0, 0},
    {"argb4444", 16, ARGB4444, 0, 0},
    {"rgb888", 24, 0, 0, 0},
    {"argb8888", 32, ARGB8888, 0, 0},
    {"pal8-rgb565", 16, RGB565, 256, 8},
    {"pal8-argb1555", 16, ARGB1555, 256, 8},
    {"pal8-argb4444", 16, ARGB4444, 256, 8},
    {"pal8-rgb888", 24, 0, 256, 8},
    {"pal8-argb8888", 32, ARGB8888, 256, 8},
    {"pal4-rgb565", 16, RGB565, 16, 4},
    {"pal4-rgb888", 24, 0, 16, 4},
};

inline const ZitFormatChoice* FindZitFormat(const std::string& name)
{
    for (const ZitFormatChoice& choice : zitFormatChoices) {
        if (name == choice.name)
            return &choice;
    }
    return nullptr;
}

// The layout of one stored colour value ("RGB565"), or nullptr when no codec reads it.
inline const char* ColorLayoutName(int colorBits, int colorKind)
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

inline bool ColorLayoutHasAlpha(int colorBits, int colorKind)
{
    return colorBits == 32 || (colorBits == 16 && (colorKind == ARGB1555 || colorKind == ARGB4444));
}

// "ARGB4444", "8-bit palette of RGB565", or a description of a code no codec reads.
inline std::string ZitFormatName(const ZitHeader& header)
{
    const int colorBits = header.BytesPerColor() * 8;
    const char* layout = ColorLayoutName(colorBits, header.ColorKind());
    const std::string layoutName =
        layout != nullptr ? layout : std::to_string(colorBits) + "-bit colours of kind " + std::to_string(header.ColorKind());
    if (header.IsPalettized())
        return std::to_string(header.PixelBits()) + "-bit palette of " + layoutName;
    if (layout == nullptr || header.PixelBits() != colorBits)
        return "direct colour of " + std::to_string(header.PixelBits()) + "-bit pixels and " + layoutName +
               " (no codec reads it)";
    return layoutName;
}
