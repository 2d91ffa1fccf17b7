// ZitStream of an arbitrary file, fed in chunks whose size the input's last byte chooses, with a
// request for a smaller level chosen by the same byte: its stages, and every row it writes, held
// to ZitImage::LoadBytes of the same bytes (GetLevelPixel of the level the stream chose, with the
// alpha a host shows).
#include "fuzz/FuzzSupport.h"
#include "fuzz/ZitInput.h"
#include "zit/ZitImage.h"
#include "zit/ZitStream.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr std::int64_t LoadedBytesLimit = std::int64_t{1} << 20;
// Rows of more pixels are not streamed, so one input costs the fuzzer little time.
constexpr std::int64_t StreamedPixelLimit = std::int64_t{1} << 16;

// Whether row y of the rows is the image's row of `level` (at the rows' width, pixel x the
// level's pixel x * levelWidth / width), with the alpha a host shows.
bool RowIs(const ZitImage& image, const ZitStream& stream, const std::uint8_t* rows, int y, int level)
{
    const int width = stream.RowsWidth();
    int levelWidth = 0;
    int levelHeight = 0;
    image.Header().LevelDimensions(level, levelWidth, levelHeight);
    const int levelY = static_cast<int>(static_cast<std::int64_t>(y) * levelHeight / stream.RowsHeight());
    for (int x = 0; x < width; ++x) {
        const int levelX = static_cast<int>(static_cast<std::int64_t>(x) * levelWidth / width);
        const std::uint32_t color =
            ShownColor(image.GetLevelPixel(level, levelX, levelY, 0), image.ColorBits(), image.ColorKind());
        const std::uint8_t* pixel = rows + (static_cast<std::size_t>(y) * width + x) * 4;
        if (pixel[0] != ((color >> 16) & 0xFF) || pixel[1] != ((color >> 8) & 0xFF) || pixel[2] != (color & 0xFF) ||
            pixel[3] != color >> 24)
            return false;
    }
    return true;
}

// Each row is the chosen level's; from a file of unknown length, a row the level did not reach
// is level 0's, sampled.
void CheckRows(const ZitImage& image, const ZitStream& stream, const std::uint8_t* rows, bool lengthKnown)
{
    for (int y = 0; y < stream.RowsHeight(); ++y)
        Require(RowIs(image, stream, rows, y, stream.RowsLevel()) || (!lengthKnown && RowIs(image, stream, rows, y, 0)),
                "a streamed row is not the image's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ZitHeader header = InputZitHeader(data, size);
    if (LoadAllocatesOver(header, size, LoadedBytesLimit))
        return 0;
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    const std::size_t chunk = std::size_t{1} << (mode & 7);  // 1 to 128 bytes
    const int shrink = (mode >> 3) & 7;
    const bool lengthKnown = (mode & 0x40) == 0;
    ZitImage image;
    const bool loads = image.LoadBytes(data, size) != 0;
    ZitStream stream;
    std::unique_ptr<std::uint8_t[]> rows;
    for (std::size_t at = 0; at < size;) {
        const std::size_t count = std::min(chunk, size - at);
        std::size_t taken = stream.Feed(data + at, count);
        if (stream.Stage() == StreamStage::Sized) {
            Require(at + taken == ZitHeaderBytes, "Feed did not stop right after the header");
            // A host weighs the size before it starts the rows: the image refuses for the same reason.
            if (!loads) {
                Require(!header.FileCanHoldPicture(static_cast<std::int64_t>(size)),
                        "the image refused a header the stream took");
                return 0;
            }
            stream.Request(stream.Width() >> shrink, stream.Height() >> shrink, lengthKnown ? size : UnknownFileBytes);
            const std::int64_t pixels = static_cast<std::int64_t>(stream.RowsWidth()) * stream.RowsHeight();
            if (pixels > StreamedPixelLimit)
                return 0;
            rows.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(pixels) * 4 + 1]);
            if (rows == nullptr)
                return 0;
            stream.Start({rows.get(), static_cast<std::size_t>(stream.RowsWidth()) * 4, PixelOrder::Rgba});
            taken += stream.Feed(data + at + taken, count - taken);
        }
        Require(taken == count, "Feed did not take a whole chunk");
        at += count;
    }
    stream.Finish();
    if (!loads) {
        Require(stream.Stage() == StreamStage::Refused, "the stream took a texture the image refused");
        return 0;
    }
    Require(stream.Stage() == StreamStage::Done, "the stream did not finish a texture the image loads");
    Require(stream.RowsDone() == stream.RowsHeight(), "the stream finished without every row");
    CheckRows(image, stream, rows.get(), lengthKnown);
    return 0;
}
