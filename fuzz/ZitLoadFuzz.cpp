// ZitImage::Load of an arbitrary file, then every pixel of level 0 as colour and as raw value,
// and every palette entry. Coordinates and indices just outside the picture and the palette are
// asked for too: the image promises never to reach outside its blocks, whatever the header says.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ZitInput.h"
#include "zit/ZitImage.h"

#include <climits>
#include <initializer_list>

namespace {

// Above this many pixels only the edges are walked, so one input costs the fuzzer little time.
constexpr std::int64_t WalkedPixelLimit = std::int64_t{1} << 14;
constexpr std::int64_t LoadedBytesLimit = std::int64_t{1} << 20;

void CheckPixel(const ZitImage& image, int x, int y)
{
    const std::uint32_t color = image.GetPixel(x, y, 0);
    const std::uint32_t raw = image.GetPixel(x, y, 1);
    if (image.Header().IsPalettized()) {
        Require(raw < 256, "a palette index is wider than 8 bits");
        Require(color == image.GetPaletteColor(static_cast<int>(raw)), "a pixel's colour is not its entry's");
    } else {
        Require(color == raw, "a direct-colour pixel depends on the raw flag");
    }
    Consume(color);
}

void WalkEdges(const ZitImage& image)
{
    const int width = image.Width();
    const int height = image.Height();
    for (int y : {-1, 0, height - 1, height, INT_MAX})
        for (int x : {-1, 0, width - 1, width, INT_MAX})
            CheckPixel(image, x, y);
}

void WalkPixels(const ZitImage& image)
{
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            CheckPixel(image, x, y);
}

// The entries a pixel can name (indices are at most 8 bits), and those at the palette's edges.
void WalkPalette(const ZitImage& image)
{
    const int count = image.PaletteCount();
    for (int index = -1; index <= 256 && index <= count; ++index)
        Consume(image.GetPaletteColor(index));
    for (int index : {count - 1, count, 65535, 65536})
        Consume(image.GetPaletteColor(index));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (LoadAllocatesOver(InputZitHeader(data, size), LoadedBytesLimit))
        return 0;
    ZitImage image;
    if (image.Load(WriteInputFile(data, size)) == 0)
        return 0;
    Require(image.PixelBlockBytes() >= 0, "the pixel block has a negative size");
    WalkEdges(image);
    if (static_cast<std::int64_t>(image.Width()) * image.Height() <= WalkedPixelLimit) {
        WalkPixels(image);
        // The whole block only for small pictures: a large one's untouched pages cost nothing.
        ConsumeBytes(image.PixelBlock(), static_cast<std::size_t>(image.PixelBlockBytes()));
    }
    WalkPalette(image);
    return 0;
}
