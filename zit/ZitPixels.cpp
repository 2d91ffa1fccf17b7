#include "zit/ZitPixels.h"

#include "image/ByteOrder.h"

ZitPixelCodec CodecOf(const ZitHeader& header)
{
    const int bits = header.PixelBits();
    if (header.IsPalettized())
        return bits == 4 ? ZitPixelCodec::Index4 : bits == 8 ? ZitPixelCodec::Index8 : ZitPixelCodec::IndexNone;
    if (!IsWholeBytePixel(bits))
        return ZitPixelCodec::Zero;
    if (bits != header.BytesPerColor() * 8)
        return ZitPixelCodec::General;
    if (bits == 16) {
        const int kind = header.ColorKind();
        return kind == RGB565     ? ZitPixelCodec::Rgb565
               : kind == ARGB1555 ? ZitPixelCodec::Argb1555
               : kind == ARGB4444 ? ZitPixelCodec::Argb4444
                                  : ZitPixelCodec::Zero;
    }
    return bits == 8 ? ZitPixelCodec::Rgb332 : bits == 24 ? ZitPixelCodec::Rgb888 : ZitPixelCodec::Argb8888;
}

bool ZitPaletteEntryHeld(const ZitHeader& header, std::int64_t paletteBytes, int index)
{
    const int bytes = header.BytesPerColor();
    return index >= 0 && index < header.paletteCount && bytes >= 1 && bytes <= 4 &&
           (static_cast<std::int64_t>(index) + 1) * bytes <= paletteBytes;
}

std::uint32_t ZitPaletteColor(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                              int index)
{
    if (palette == nullptr || !ZitPaletteEntryHeld(header, paletteBytes, index))
        return 0;
    const int bytes = header.BytesPerColor();
    return DecodeColorValue(LoadLe(palette + static_cast<std::int64_t>(index) * bytes, bytes), bytes * 8,
                            header.ColorKind());
}

void ZitPaletteColors(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                      std::uint32_t (&colors)[256])
{
    for (int index = 0; index < 256; ++index)
        colors[index] = ZitPaletteColor(header, palette, paletteBytes, index);
}
