// ZitImage::Load of an arbitrary file, then every pixel of level 0 as colour and as raw value,
// and every palette entry a pixel can name, each held to a plain reading of the file's bytes.
// Coordinates and indices just outside the picture and the palette are asked for too: the
// image promises never to reach outside its blocks, whatever the header says. LoadBytes of
// the same bytes gives the same texture.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ZitReference.h"
#include "zit/ZitImage.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace {

// Above this many pixels only the edges are walked, so one input costs the fuzzer little time.
constexpr std::int64_t WalkedPixelLimit = std::int64_t{1} << 14;
constexpr std::int64_t LoadedBytesLimit = std::int64_t{1} << 20;

void CheckPixel(const ZitImage& image, const ZitReference& reference, int x, int y)
{
    const std::uint32_t color = image.GetPixel(x, y, 0);
    Require(color == reference.Color(x, y), "a pixel's colour is not the file's");
    Require(image.GetPixel(x, y, 1) == reference.Raw(x, y), "a pixel's raw value is not the file's");
    Consume(color);
}

void WalkEdges(const ZitImage& image, const ZitReference& reference)
{
    const int width = image.Width();
    const int height = image.Height();
    for (int y : {-1, 0, height - 1, height, INT_MAX})
        for (int x : {-1, 0, width - 1, width, INT_MAX})
            CheckPixel(image, reference, x, y);
}

void WalkPixels(const ZitImage& image, const ZitReference& reference)
{
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            CheckPixel(image, reference, x, y);
}

// The entries a pixel can name (indices are at most 8 bits), and those at the palette's edges.
void WalkPalette(const ZitImage& image, const ZitReference& reference)
{
    const int count = image.PaletteCount();
    for (int index = 0; index <= 256 && index <= count; ++index)
        Require(image.GetPaletteColor(index) == reference.PaletteColor(static_cast<std::uint32_t>(index)),
                "a palette entry is not the file's");
    for (int index : {-1, count - 1, count, 65535, 65536})
        Consume(image.GetPaletteColor(index));
}

// LoadBytes reads the bytes libFuzzer holds in a block of exactly their size: the sanitizers
// catch a read past them.
void CheckSameTexture(const ZitImage& image, const ZitImage& fromBytes)
{
    const ZitHeader& header = image.Header();
    const ZitHeader& other = fromBytes.Header();
    Require(header.magic == other.magic && header.format == other.format && header.paletteCount == other.paletteCount &&
                header.flags == other.flags && header.width == other.width && header.height == other.height &&
                header.extra == other.extra,
            "LoadBytes read another header than Load");
    Require(image.PixelBlockBytes() == fromBytes.PixelBlockBytes() &&
                std::equal(image.PixelBlock(), image.PixelBlock() + image.PixelBlockBytes(), fromBytes.PixelBlock()),
            "LoadBytes read another pixel block than Load");
    for (int index = 0; index <= 256 && index <= image.PaletteCount(); ++index)
        Require(image.GetPaletteColor(index) == fromBytes.GetPaletteColor(index),
                "LoadBytes read another palette than Load");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (LoadAllocatesOver(InputZitHeader(data, size), size, LoadedBytesLimit))
        return 0;
    const ZitReference reference(data, size);
    ZitImage image;
    const int loaded = image.Load(WriteInputFile(data, size));
    Require(loaded == 0 || reference.FitsFile(), "Load took a texture far larger than its file");
    ZitImage fromBytes;
    Require(fromBytes.LoadBytes(data, size) == loaded, "LoadBytes and Load disagree");
    if (loaded == 0)
        return 0;
    CheckSameTexture(image, fromBytes);
    Require(image.PixelBlockBytes() >= 0, "the pixel block has a negative size");
    WalkEdges(image, reference);
    if (static_cast<std::int64_t>(image.Width()) * image.Height() <= WalkedPixelLimit) {
        WalkPixels(image, reference);
        // The whole block only for small pictures: a large one's untouched pages cost nothing.
        ConsumeBytes(image.PixelBlock(), static_cast<std::size_t>(image.PixelBlockBytes()));
    }
    WalkPalette(image, reference);
    return 0;
}
