// One small 2 x 2 texture in each format of the table, with the colours and palette indices
// its four pixels (left to right, top to bottom) must read as.
#pragma once

#include "ZitFixtures.h"
#include "zit/ZitFormats.h"

#include <array>
#include <iterator>

struct ZitFormatCase {
    const char* name;
    int format;
    int paletteCount;
    Bytes palette;
    Bytes pixels;  // level 0 only
    std::array<std::uint32_t, 4> colors;
    std::array<std::uint32_t, 4> indices;  // raw reads; for direct formats the colours again
};

inline Bytes Values(int bytesEach, std::initializer_list<std::uint32_t> values)
{
    Bytes bytes;
    for (std::uint32_t value : values)
        AppendLe(bytes, bytesEach, value);
    return bytes;
}

// A palette of `count` entries, 0 but for the ones given.
inline Bytes SparsePalette(int count, int bytesEach, std::initializer_list<std::pair<int, std::uint32_t>> entries)
{
    Bytes bytes(static_cast<std::size_t>(count * bytesEach), 0);
    for (const auto& [index, value] : entries) {
        for (int i = 0; i < bytesEach; ++i)
            bytes[static_cast<std::size_t>(index * bytesEach + i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

inline std::vector<ZitFormatCase> ZitFormatCases()
{
    using C = std::array<std::uint32_t, 4>;
    const C indices8 = {0, 1, 2, 3};  // index 3 lies past the 3-entry palettes: colour 0
    // In the table's order, each row the bytes and readings of that format.
    struct Row {
        int paletteCount;
        Bytes palette;
        Bytes pixels;
        C colors;
        C indices;
    };
    const std::array<Row, std::size(zitFormats)> rows = {{
        // rgb332
        {0,
         {},
         Values(1, {0xE0, 0x1C, 0x03, 0xFF}),
         C{0x00E00000, 0x0000E000, 0x000000C0, 0x00E0E0C0},
         C{0x00E00000, 0x0000E000, 0x000000C0, 0x00E0E0C0}},
        // rgb565
        {0,
         {},
         Values(2, {0xF800, 0x07E0, 0x001F, 0xFFFF}),
         C{0x00F80000, 0x0000FC00, 0x000000F8, 0x00F8FCF8},
         C{0x00F80000, 0x0000FC00, 0x000000F8, 0x00F8FCF8}},
        // argb1555
        {0,
         {},
         Values(2, {0x7C00, 0x03E0, 0x8000, 0xFFFF}),
         C{0x00F80000, 0x0000F800, 0xFF000000, 0xFFF8F8F8},
         C{0x00F80000, 0x0000F800, 0xFF000000, 0xFFF8F8F8}},
        // argb4444
        {0,
         {},
         Values(2, {0xF000, 0x000F, 0x1234, 0xFFFF}),
         C{0xF0000000, 0x000000F0, 0x10203040, 0xF0F0F0F0},
         C{0xF0000000, 0x000000F0, 0x10203040, 0xF0F0F0F0}},
        // rgb888
        {0,
         {},
         Values(3, {0x112233, 0x445566, 0x778899, 0xAABBCC}),
         C{0x00112233, 0x00445566, 0x00778899, 0x00AABBCC},
         C{0x00112233, 0x00445566, 0x00778899, 0x00AABBCC}},
        // argb8888
        {0,
         {},
         Values(4, {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}),
         C{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00},
         C{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00}},
        // pal8-rgb565
        {3, Values(2, {0xF800, 0x07E0, 0x001F}), Values(1, {0, 1, 2, 3}), C{0x00F80000, 0x0000FC00, 0x000000F8, 0},
         indices8},
        // pal8-argb1555
        {3, Values(2, {0x7C00, 0x8000, 0x001F}), Values(1, {0, 1, 2, 3}), C{0x00F80000, 0xFF000000, 0x000000F8, 0},
         indices8},
        // pal8-argb4444
        {3, Values(2, {0xF000, 0x0F00, 0x1234}), Values(1, {0, 1, 2, 3}), C{0xF0000000, 0x00F00000, 0x10203040, 0},
         indices8},
        // pal8-rgb888
        {3, Values(3, {0x112233, 0x445566, 0x778899}), Values(1, {2, 1, 0, 3}),
         C{0x00778899, 0x00445566, 0x00112233, 0}, C{2, 1, 0, 3}},
        // pal8-argb8888
        {3, Values(4, {0x11223344, 0x55667788, 0x99AABBCC}), Values(1, {1, 1, 3, 0}),
         C{0x55667788, 0x55667788, 0, 0x11223344}, C{1, 1, 3, 0}},
        // pal4-rgb565: even x is the low nibble, odd x the high one; only 11 entries, so 0xF
        // has none.
        {11, SparsePalette(11, 2, {{0xA, 0xF800}, {0x3, 0x001F}}), Values(1, {0x3A, 0xF3}),
         C{0x00F80000, 0x000000F8, 0x000000F8, 0}, C{0xA, 0x3, 0x3, 0xF}},
        // pal4-rgb888
        {16, SparsePalette(16, 3, {{0x0, 0x010203}, {0xF, 0xFFEEDD}}), Values(1, {0xF0, 0x0F}),
         C{0x00010203, 0x00FFEEDD, 0x00FFEEDD, 0x00010203}, C{0x0, 0xF, 0xF, 0x0}},
    }};
    std::vector<ZitFormatCase> cases;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        cases.push_back({zitFormats[i].name, zitFormats[i].code, row.paletteCount, row.palette, row.pixels, row.colors,
                         row.indices});
    }
    return cases;
}

// The pixel block with a mipmap chain after level 0 (the 1 x 1 level), for the mipmap flag.
inline Bytes WithChain(const ZitFormatCase& c)
{
    Bytes pixels = c.pixels;
    const int pixelBits = (c.format >> 8) & 0x3F;
    pixels.resize(pixels.size() + static_cast<std::size_t>(pixelBits / 8), 0x5A);
    return pixels;
}
