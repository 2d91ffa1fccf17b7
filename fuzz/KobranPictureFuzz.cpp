// GetPicture of KOBRAN, called through its export with the path of a file holding the input,
// and every byte it hands over read back and held to a plain reading of the file. The input's
// last byte chooses the host: bit 0 set passes a progress callback that asks to stop after row
// (last byte >> 1).
#include "fuzz/ExportFuzz.h"
#include "fuzz/ZitReference.h"

#include <cstdint>

namespace {

// The fuzzer's memory and time stay bounded: a picture of more pixels is skipped when its
// bitmap would be allocated and filled. One too large for a 32-bit bitmap, or for its file,
// still runs, since its refusal costs nothing.
constexpr std::int64_t ExportedPixelLimit = std::int64_t{1} << 16;
constexpr std::int64_t LoadedBytesLimit = std::int64_t{1} << 20;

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

    const FuzzHost host(data, size);
    BitmapBlocks bitmap;
    const int result = host.GetPictureOf(WriteInputFile(data, size), height, bitmap);
    const bool handedOver = result == Success || result == Stopped;
    Require(handedOver || result == OutOfMemory || result == LoadFailed, "GetPicture answered an unknown result");
    Require(fitsFile || !handedOver, "GetPicture took a texture far larger than its file");
    if (handedOver)
        CheckBitmap(bitmap, width, height, host.LastRow(result, height), reference);
    return 0;
}
