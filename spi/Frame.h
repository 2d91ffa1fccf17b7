// The entry-point frame both plug-ins share: information strings, the picture export into a
// 24-bit bottom-up DIB, and the unsupported preview. Each plug-in instantiates it with its
// own strings and its own final image class, whose pixel view resolves at compile time.
#pragma once

#include "image/BitmapRows.h"
#include "image/PixelOrder.h"
#include "spi/Spi.h"

#include <cstdint>
#include <cstring>
#include <new>

struct PluginStrings {
    const char* version;
    const char* name;
    const char* filter;
    const char* description;
};

constexpr int BitmapHeaderBytes = 40;

// Bounded copy of string `index` into the host's buffer; the character count left there.
int CopyPluginInfo(const PluginStrings& strings, int index, char* buffer, int bufferLength);

// Every field of the record, the ones the pictures never use as 0.
void FillPictureInfo(PictureInfo& info, int width, int height, int colorDepth);

void WriteBitmapHeader(std::uint8_t* header, int width, int height, std::uint32_t imageBytes);

// IsSupported's look at a file's first bytes, from the host's handle (read from where it
// stands, and left just past what was read) or from its memory: `count` bytes from a handle,
// of which at least `needed` must arrive; `needed` bytes from memory, all the answer needs.
// `bytes` holds `count` bytes, zeroed by the caller. False when too few arrived.
bool ReadFirstBytes(std::uintptr_t fileOrBytes, std::uint8_t* bytes, int count, int needed);

// Allocates both host blocks or neither: on failure nothing is handed over and nothing leaks.
bool AllocateBitmapBlocks(std::uint32_t pixelBytes, HLOCAL& header, HLOCAL& pixels, std::uint8_t*& headerBytes,
                          std::uint8_t*& pixelBytesOut);

// Every pixel view the export walks offers Row(y) for any y. A row says
// how many of its pixels, from the left, lie in the picture's data (InBounds()), reads those
// through GetInBoundsPixel(x) without testing each, and gives any pixel through GetPixel(x).
// The bitmap's width and height drive the loop, so no view, whatever its own size, can write
// past the block. `pixels` is taken by value: a copy that belongs to the row loop, which no
// store into the bitmap can reach, so its fields stay in registers.
template <class Pixels>
int ExportRowsOf(Pixels pixels, int width, int height, std::uint8_t* bits, std::int64_t stride,
                 ProgressCallback progress, std::intptr_t hostValue)
{
    const auto padding = static_cast<std::size_t>(stride - 3 * static_cast<std::int64_t>(width));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bits + (height - 1 - y) * stride;
        WriteRowAs<PixelOrder::Bgr>(pixels.Row(y), width, row);
        // The row's padding is zeroed too: left as it came from the heap, it would hand the
        // host stale memory and make the same picture convert to different bytes.
        std::memset(row + 3 * static_cast<std::size_t>(width), 0, padding);
        if (progress != nullptr && progress(y, height - 1, hostValue) != 0)
            return Stopped;
    }
    return Success;
}

template <class ImageClass>
int ExportPicture(ImageClass& image, HLOCAL* header, HLOCAL* pixels, ProgressCallback progress, std::intptr_t hostValue)
{
    const int width = image.Width();
    const int height = image.Height();
    const std::int64_t stride = BitmapStride(width);
    // biSizeImage and the block size are 32-bit: a larger bitmap cannot be handed over.
    if (width < 0 || height < 0 || stride * height > INT32_MAX)
        return OutOfMemory;
    const auto imageBytes = static_cast<std::uint32_t>(stride * height);

    HLOCAL headerBlock = nullptr;
    HLOCAL pixelBlock = nullptr;
    std::uint8_t* headerBytes = nullptr;
    std::uint8_t* bits = nullptr;
    if (!AllocateBitmapBlocks(imageBytes, headerBlock, pixelBlock, headerBytes, bits))
        return OutOfMemory;
    *header = headerBlock;
    *pixels = pixelBlock;
    WriteBitmapHeader(headerBytes, width, height, imageBytes);
    // The image's view of its pixels, its format settled once for the whole picture.
    return image.VisitPixels(
        [&](const auto& view) { return ExportRowsOf(view, width, height, bits, stride, progress, hostValue); });
}

// GetPicture: load the file into a new image and hand the host its bitmap.
template <class ImageClass>
int GetPictureFrame(const char* source, unsigned flags, HLOCAL* header, HLOCAL* pixels, ProgressCallback progress,
                    std::intptr_t hostValue)
{
    if (IsMemoryInput(flags))
        return UnsupportedInput;
    // Without a path, or with nowhere to put the blocks, there is nothing to load.
    if (source == nullptr || header == nullptr || pixels == nullptr)
        return LoadFailed;
    auto* image = new (std::nothrow) ImageClass();
    if (image == nullptr)
        return OutOfMemory;
    const int result =
        image->Load(source) != 0 ? ExportPicture(*image, header, pixels, progress, hostValue) : LoadFailed;
    delete image;
    return result;
}
