// GetPicture of KOBRAN, called through its export with the path of a file holding the input,
// and every byte it hands over read back and held to a plain reading of the file. The input's
// last byte chooses the host: bit 0 set passes a progress callback that asks to stop after row
// (last byte >> 1).
#include "fuzz/FuzzSupport.h"
#include "fuzz/PluginExports.h"
#include "fuzz/ZitReference.h"
#include "spi/Frame.h"

#include <cstdint>
#include <initializer_list>

namespace {

// The fuzzer's memory and time stay bounded: a picture of more pixels is skipped when its
// bitmap would be allocated and filled. One too large for a 32-bit bitmap, or for its file,
// still runs, since its refusal costs nothing.
constexpr std::int64_t ExportedPixelLimit = std::int64_t{1} << 16;
constexpr std::int64_t LoadedBytesLimit = std::int64_t{1} << 20;

int WINAPI StopAtRow(int row, int, std::intptr_t stopRow)
{
    return row >= stopRow ? 1 : 0;
}

std::uint32_t BlockLe32(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Rows 0 to lastRow (counted from the top) are converted: blue, green, red, then zeros.
void CheckRows(const std::uint8_t* bits, int width, int height, int lastRow, const ZitReference& reference)
{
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

void CheckBitmap(HLOCAL header, HLOCAL pixels, int width, int height, int lastRow, const ZitReference& reference)
{
    const auto* info = static_cast<const std::uint8_t*>(LocalLock(header));
    Require(info != nullptr, "the bitmap header cannot be locked");
    ConsumeBytes(info, BitmapHeaderBytes);
    Require(BlockLe32(info) == BitmapHeaderBytes, "the bitmap header has the wrong size");
    Require(BlockLe32(info + 4) == static_cast<std::uint32_t>(width), "the bitmap has the wrong width");
    Require(BlockLe32(info + 8) == static_cast<std::uint32_t>(height), "the bitmap has the wrong height");
    const std::uint32_t imageBytes = BlockLe32(info + 20);
    Require(imageBytes == BitmapStride(width) * height, "the bitmap's size is not its rows'");
    if (imageBytes > 0) {
        const auto* bits = static_cast<const std::uint8_t*>(LocalLock(pixels));
        Require(bits != nullptr, "the bitmap's rows cannot be locked");
        ConsumeBytes(bits, imageBytes);
        CheckRows(bits, width, height, lastRow, reference);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ZitHeader zitHeader = InputZitHeader(data, size);
    const int width = zitHeader.width;
    const int height = zitHeader.height;
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    const ZitReference reference(data, size);
    const bool fitsFile = reference.FitsFile();
    if ((fitsFile && pixelCount > ExportedPixelLimit && BitmapStride(width) * height <= INT32_MAX) ||
        LoadAllocatesOver(zitHeader, size, LoadedBytesLimit))
        return 0;
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    const ProgressCallback progress = (mode & 1) != 0 ? StopAtRow : nullptr;
    const std::intptr_t stopRow = mode >> 1;

    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    const int result = GetPicture(WriteInputFile(data, size), 0, 0, &header, &pixels, progress, stopRow);
    const bool handedOver = result == Success || result == Stopped;
    Require(handedOver || result == OutOfMemory || result == LoadFailed, "GetPicture answered an unknown result");
    Require(fitsFile || !handedOver, "GetPicture took a texture far larger than its file");
    const bool stopAsked = progress != nullptr && stopRow < height;
    Require(!handedOver || (result == Stopped) == stopAsked, "the progress callback's answer was not followed");
    Require(handedOver == (header != nullptr) && handedOver == (pixels != nullptr),
            "blocks handed over on failure, or none on success");
    if (handedOver) {
        const int lastRow = result == Stopped ? static_cast<int>(stopRow) : height - 1;
        CheckBitmap(header, pixels, width, height, lastRow, reference);
    }
    FreeHostBlocks(header, pixels);
    return 0;
}
