// What the fuzz targets of the two plug-ins' exports share: the host's side of each call, and
// the promises that both plug-ins keep whatever the file holds. Each target links one plug-in's
// exports, which these call.
#pragma once

#include "fuzz/FuzzSupport.h"
#include "fuzz/PluginExports.h"
#include "host/Bitmap.h"

#include <cstddef>
#include <cstdint>

// The nonzero input-kind bits of the calls that offer the input in memory, chosen by the
// input's last byte.
unsigned MemoryFlags(const std::uint8_t* data, std::size_t size);

// IsSupported on the input's first bytes in a host's buffer and on a handle of the input file:
// both answer whether the input starts with the `magicBytes` bytes of `magic`, and the handle is
// left past the first `readBytes` bytes (all of a shorter file).
void CheckIsSupported(const std::uint8_t* data, std::size_t size, const char* path, const std::uint8_t* magic,
                      std::size_t magicBytes, std::size_t readBytes);

// GetPicture refuses the input offered in memory and hands nothing over.
void CheckPictureFromMemoryRefused(const std::uint8_t* data, std::size_t size);

// The host of a picture target, chosen by the input's last byte: bit 0 set passes a progress
// callback that asks to stop after row (last byte >> 1).
class FuzzHost {
public:
    FuzzHost(const std::uint8_t* data, std::size_t size);

    // GetPicture of the file at `path` into `bitmap`: the result, once the promises that hold
    // for every file are checked (blocks handed over exactly on success or stop, the stop asked
    // for a picture of `height` rows followed).
    int GetPictureOf(const char* path, int height, BitmapBlocks& bitmap) const;

    // The last row converted, counted from the top, for a picture that was handed over.
    int LastRow(int result, int height) const;

private:
    ProgressCallback progress = nullptr;
    std::intptr_t stopRow = 0;
};

// The header describes a `width` x `height` 24-bit bitmap whose rows fill the pixel block;
// every byte of both blocks is read. The rows' bytes, or null for a bitmap of none.
const std::uint8_t* CheckBitmapHeader(BitmapBlocks& bitmap, int width, int height);

// Rows 0 to `lastRow` (counted from the top) hold `reference`'s colours, blue, green, red,
// then a zero padding.
template <class Reference>
void CheckBitmap(BitmapBlocks& bitmap, int width, int height, int lastRow, const Reference& reference)
{
    const std::uint8_t* bits = CheckBitmapHeader(bitmap, width, height);
    if (bits == nullptr)
        return;
    const std::int64_t stride = BitmapStride(width);
    for (int y = 0; y <= lastRow; ++y) {
        const std::uint8_t* row = bits + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t color = reference.Color(x, y);
            const std::uint8_t* out = row + 3 * x;
            Require(out[0] == (color & 0xFF) && out[1] == ((color >> 8) & 0xFF) && out[2] == ((color >> 16) & 0xFF),
                    "a bitmap pixel is not the file's");
        }
        for (std::int64_t padding = 3 * static_cast<std::int64_t>(width); padding < stride; ++padding)
            Require(row[padding] == 0, "a row's padding is not zero");
    }
}
