// GetPicture of DESMOL through its export with the path of a file holding the input, and every
// byte it hands over held to a plain reading of the file. The input's last byte chooses the
// host: bit 0 set passes a progress callback that asks to stop after row (last byte >> 1).
#include "fuzz/FuzzSupport.h"
#include "fuzz/PicReference.h"
#include "fuzz/PluginExports.h"
#include "spi/Frame.h"

namespace {

int WINAPI StopAtRow(int row, int, std::intptr_t stopRow)
{
    return row >= stopRow ? 1 : 0;
}

std::uint32_t BlockLe32(const std::uint8_t* at)
{
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

void CheckBitmap(HLOCAL header, HLOCAL pixels, int lastRow, const PicReference& reference)
{
    const int width = reference.Width();
    const int height = reference.Height();
    const auto* info = static_cast<const std::uint8_t*>(LocalLock(header));
    Require(info != nullptr, "the bitmap header cannot be locked");
    ConsumeBytes(info, BitmapHeaderBytes);
    Require(BlockLe32(info) == BitmapHeaderBytes && BlockLe32(info + 4) == static_cast<std::uint32_t>(width) &&
                BlockLe32(info + 8) == static_cast<std::uint32_t>(height),
            "the bitmap header does not describe the picture");
    const std::int64_t stride = BitmapStride(width);
    Require(BlockLe32(info + 20) == stride * height, "the bitmap's size is not its rows'");
    if (stride * height == 0)
        return;
    const auto* bits = static_cast<const std::uint8_t*>(LocalLock(pixels));
    Require(bits != nullptr, "the bitmap's rows cannot be locked");
    for (int y = 0; y <= lastRow; ++y) {
        const std::uint8_t* row = bits + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t color = reference.Color(x, y);
            Require(row[3 * x] == (color & 0xFF) && row[3 * x + 1] == ((color >> 8) & 0xFF) &&
                        row[3 * x + 2] == ((color >> 16) & 0xFF),
                    "a bitmap pixel is not the file's");
        }
        for (std::int64_t padding = 3 * static_cast<std::int64_t>(width); padding < stride; ++padding)
            Require(row[padding] == 0, "a row's padding is not zero");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (PicReference::TooLargeToFuzz(data, size))
        return 0;
    const PicReference reference(data, size);
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    const ProgressCallback progress = (mode & 1) != 0 ? StopAtRow : nullptr;
    const std::intptr_t stopRow = mode >> 1;

    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    const int result = GetPicture(WriteInputFile(data, size), 0, 0, &header, &pixels, progress, stopRow);
    const bool handedOver = result == Success || result == Stopped;
    Require(handedOver == reference.Loads(), "GetPicture disagrees with a plain reading of the file");
    Require(handedOver || result == LoadFailed, "GetPicture answered an unknown result");
    Require(!handedOver || (result == Stopped) == (progress != nullptr && stopRow < reference.Height()),
            "the progress callback's answer was not followed");
    Require(handedOver == (header != nullptr) && handedOver == (pixels != nullptr),
            "blocks handed over on failure, or none on success");
    if (handedOver)
        CheckBitmap(header, pixels, result == Stopped ? static_cast<int>(stopRow) : reference.Height() - 1, reference);
    FreeHostBlocks(header, pixels);
    return 0;
}
