// The entry-point frame both plug-ins share: information strings, the picture export into a
// 24-bit bottom-up DIB, and the unsupported preview. Each plug-in instantiates it with its
// own strings and its own final image class, so GetPixel calls resolve at compile time.
#pragma once

#include "image/BitmapRows.h"
#include "spi/Spi.h"

#include <bit>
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

// Allocates both host blocks or neither: on failure nothing is handed over and nothing leaks.
bool AllocateBitmapBlocks(std::uint32_t pixelBytes, HLOCAL& header, HLOCAL& pixels, std::uint8_t*& headerBytes,
                          std::uint8_t*& pixelBytesOut);

// The three colour bytes of a pixel, blue first.
inline void StoreLastPixel(std::uint8_t* out, std::uint32_t color)
{
    out[0] = static_cast<std::uint8_t>(color);
    out[1] = static_cast<std::uint8_t>(color >> 8);
    out[2] = static_cast<std::uint8_t>(color >> 16);
}

// Every machine the plug-ins and their tests are built for stores integers little-endian
// (Windows on x86, Linux on x86-64), which the row writer below relies on.
static_assert(std::endian::native == std::endian::little, "the bitmap rows are written as little-endian words");

// The same for a pixel that another follows in the row: one 4-byte store whose top byte the
// next pixel overwrites, one store a pixel instead of three. That byte is stored as 0, so the
// colour's alpha is never needed and an inlined GetPixel need not read it. A plain memcpy,
// not StoreU32Le: not every compiler merges the byte stores, and this store is the export's
// inner loop.
inline void StorePixel(std::uint8_t* out, std::uint32_t color)
{
    const std::uint32_t bytes = color & 0xFFFFFF;
    std::memcpy(out, &bytes, 4);
}

// Row y of an image, or of a view that offers no rows of its own: every pixel through
// GetPixel(x, y, 0), all of them held.
template <class Pixels>
class PixelsRow {
public:
    PixelsRow(const Pixels& pixels, int y, int width) : pixels(pixels), y(y), width(width) { }
    int Held() const { return width; }
    std::uint32_t GetHeldPixel(int x) const { return pixels.GetPixel(x, y, 0); }
    std::uint32_t GetPixel(int x) const { return pixels.GetPixel(x, y, 0); }

private:
    const Pixels& pixels;
    int y;
    int width;
};

// What the export walks for row y. A view's own row (Row(y)) says how many of its pixels,
// from the left, lie in the picture's data (Held()) and reads those through GetHeldPixel
// without testing each; GetPixel(x) gives any pixel of the row.
template <class Pixels>
auto RowOf(const Pixels& pixels, int y, int width)
{
    if constexpr (requires { pixels.Row(y).GetHeldPixel(0); })
        return pixels.Row(y);
    else
        return PixelsRow<Pixels>(pixels, y, width);
}

// One row, left to right. The pixels the row holds come first, in a loop of their own that
// tests none of them: a test of every pixel against the picture's data was most of the
// export's work. `out` is restrict-qualified: no store into the bitmap changes what the
// image reads.
template <class Row>
void ExportRow(const Row& row, int width, std::size_t padding, std::uint8_t* __restrict out)
{
    if (width <= 0)
        return;
    const int last = width - 1;
    const int held = row.Held() < 0 ? 0 : row.Held() < last ? row.Held() : last;
    int x = 0;
    // Four pixels a turn of the loop: fewer of its own instructions per pixel.
#pragma GCC unroll 4
    for (; x < held; ++x, out += 3)
        StorePixel(out, row.GetHeldPixel(x));
    for (; x < last; ++x, out += 3)
        StorePixel(out, row.GetPixel(x));
    StoreLastPixel(out, row.GetPixel(last));
    // The row's padding is zeroed too: left as it came from the heap, it would hand the
    // host stale memory and make the same picture convert to different bytes.
    std::memset(out + 3, 0, padding);
}

// `Pixels` is an image class taken by reference, or a view of one taken by value: a copy that
// belongs to the row loop, which no store into the bitmap can reach, so the compiler keeps
// the view's fields in registers instead of reading them again after every pixel.
template <class Pixels>
int ExportRowsOf(Pixels pixels, std::uint8_t* bits, std::int64_t stride, ProgressCallback progress,
                 std::intptr_t hostValue)
{
    const int width = pixels.Width();
    const int height = pixels.Height();
    const auto padding = static_cast<std::size_t>(stride - 3 * static_cast<std::int64_t>(width));
    for (int y = 0; y < height; ++y) {
        ExportRow(RowOf(pixels, y, width), width, padding, bits + (height - 1 - y) * stride);
        if (progress != nullptr && progress(y, height - 1, hostValue) != 0)
            return Stopped;
    }
    return Success;
}

// An image that can show its pixels through a view specialised for its format is walked
// through that view; every pixel still comes from a GetPixel call. A view of another size
// than the bitmap's (none should be) is not trusted to fill it: the image is walked instead.
template <class ImageClass>
int ExportRows(const ImageClass& image, std::uint8_t* bits, int width, int height, std::int64_t stride,
               ProgressCallback progress, std::intptr_t hostValue)
{
    if constexpr (requires { image.VisitPixels([](const auto&) { return 0; }); }) {
        return image.VisitPixels([&](const auto& pixels) {
            if (pixels.Width() != width || pixels.Height() != height)
                return ExportRowsOf<const ImageClass&>(image, bits, stride, progress, hostValue);
            return ExportRowsOf(pixels, bits, stride, progress, hostValue);
        });
    } else {
        return ExportRowsOf<const ImageClass&>(image, bits, stride, progress, hostValue);
    }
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
    return ExportRows(image, bits, width, height, stride, progress, hostValue);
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
