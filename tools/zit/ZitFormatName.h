// A format code described for people, for any code a file may carry, in the names of the table
// of colour layouts; the formats the tool builds are the library's table (zit/ZitFormats.h).
#pragma once

#include "image/ColorLayout.h"
#include "zit/ZitHeader.h"

#include <string>

// "ARGB4444", "8-bit palette of RGB565", or a description of a code no codec reads.
inline std::string ZitFormatName(const ZitHeader& header)
{
    const int colorBits = header.BytesPerColor() * 8;
    const char* layout = ColorLayoutName(colorBits, header.ColorKind());
    const std::string layoutName =
        layout != nullptr ? layout
                          : std::to_string(colorBits) + "-bit colours of kind " + std::to_string(header.ColorKind());
    if (header.IsPalettized())
        return std::to_string(header.PixelBits()) + "-bit palette of " + layoutName;
    if (layout == nullptr || header.PixelBits() != colorBits)
        return "direct colour of " + std::to_string(header.PixelBits()) + "-bit pixels and " + layoutName +
               " (no codec reads it)";
    return layoutName;
}
