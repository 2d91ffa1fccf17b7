/*
 * Turns a palette block into colours 0xAARRGGBB: one test of whether an entry's bytes all lie in
 * the block, one decode of a single entry, and a fill of 256 slots, where any entry not stored
 * reads as 0.
 */
#include "zit/ZitPixels.h"

#include "image/ByteOrder.h"

bool ZitPaletteEntryStored(const ZitHeader& header, std::int64_t paletteBytes, int index)
{
    const int bytes = header.BytesPerColor();
    // Example: 3 bytes a colour and 10 palette bytes: index 2 ends at byte 9 and is stored; index
    // 3 would end at 12 and is not.
    return index >= 0 && index < header.paletteCount && bytes >= 1 && bytes <= 4 &&
           (static_cast<std::int64_t>(index) + 1) * bytes <= paletteBytes;
}

std::uint32_t ZitPaletteColor(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                              int index)
{
    if (palette == nullptr || !ZitPaletteEntryStored(header, paletteBytes, index))
        return 0;
    const int bytes = header.BytesPerColor();
    return DecodeColorValue(LoadLe(palette + static_cast<std::int64_t>(index) * bytes, bytes), bytes * 8,
                            header.ColorKind());
}

void ZitPaletteColors(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                      std::uint32_t (&colors)[256])
{
    // Every one of the 256 slots is written, so any 4- or 8-bit index names a filled entry.
    for (int index = 0; index < 256; ++index)
        colors[index] = ZitPaletteColor(header, palette, paletteBytes, index);
}
