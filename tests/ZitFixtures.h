// Hand-made ZIT files: a header, then palette and pixel bytes exactly as given.
#pragma once

#include "TestFiles.h"

inline Bytes ZitHeaderBytes(int format, int paletteCount, int flags, int width, int height, std::uint32_t extra = 0)
{
    // The header is the two bytes 0x5A 0x54, then format, paletteCount, flags, width and height as
    // 16-bit fields, then the 32-bit extra: 2 + 10 + 4 = 16 bytes.
    Bytes bytes = {0x5A, 0x54};
    for (int value : {format, paletteCount, flags, width, height})
        AppendLe16(bytes, static_cast<std::uint32_t>(value));
    AppendLe32(bytes, extra);
    return bytes;
}

inline Bytes ZitFile(int format, int paletteCount, int flags, int width, int height, const Bytes& palette,
                     const Bytes& pixels)
{
    // ZitFile always writes extra as 0, and never checks that palette and pixels match the
    // header's counts.
    Bytes bytes = ZitHeaderBytes(format, paletteCount, flags, width, height);
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}
