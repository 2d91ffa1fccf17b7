// Stored colour values of 8, 16, 24 and 32 bits <-> 0xAARRGGBB, by the table of colour layouts
// (image/ColorLayout.h). Everything here is inline: it runs once per pixel.
#pragma once

#include "image/ColorLayout.h"

#include <cstdint>

inline std::uint32_t PackColor(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// 0 for values no layout reads (16 bits of another kind, a width of no layout).
inline std::uint32_t DecodeColorValue(std::uint32_t value, int colorBits, int colorKind)
{
    return VisitColorLayout(
        colorBits, colorKind, [value](auto row) { return row.Decode(value); }, [] { return 0u; });
}

inline std::uint32_t EncodeColorValue(std::uint32_t color, int colorBits, int colorKind)
{
    return VisitColorLayout(
        colorBits, colorKind, [color](auto row) { return row.Encode(color); }, [] { return 0u; });
}

// The colour a host that shows alpha shows for `color`, decoded from a value of this layout
// (ColorLayout::Shown).
constexpr std::uint32_t ShownColor(std::uint32_t color, int colorBits, int colorKind)
{
    return VisitColorLayout(
        colorBits, colorKind, [color](auto row) { return row.Shown(color); }, [color] { return color; });
}
