// Reading a ZitImage: a texture file, from the shared stream or from memory, into blocks laid
// out as the file lays them out, and its levels and palette seen through them.
#include "zit/ZitImage.h"

#include "image/ByteOrder.h"
#include "image/ByteReader.h"
#include "image/ColorCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The part of a block of `size` bytes at `offset` present in a file of `fileBytes` bytes
// (-1: of unknown size, so all of it is asked for).
int PresentBytes(int size, std::int64_t offset, std::int64_t fileBytes)
{
    if (fileBytes < 0)
        return size;
    return static_cast<int>(std::clamp<std::int64_t>(fileBytes - offset, 0, size));
}

// A texture file's bytes as Load reads them: from the image's shared stream, which the caller
// has opened and closes.
class StreamBytes {
public:
    explicit StreamBytes(Image& image) : image(image), size(image.FileSize()) { }
    // -1 when the stream cannot tell.
    std::int64_t Size() const { return size; }
    bool Read(void* buffer, int count) { return image.ReadBlock(buffer, count) == 1; }

private:
    Image& image;
    std::int64_t size;
};

// A texture file's bytes held in memory, read in order and never past their end.
class MemoryBytes {
public:
    MemoryBytes(const std::uint8_t* bytes, std::size_t length)
        : reader(bytes, length), size(static_cast<std::int64_t>(std::min<std::uint64_t>(length, INT64_MAX)))
    {
    }
    std::int64_t Size() const { return size; }
    // As the stream's ReadBlock: all `count` bytes or none, and none for a count of 0.
    bool Read(void* buffer, int count)
    {
        const std::uint8_t* at = nullptr;
        if (count <= 0 || !reader.Take(static_cast<std::size_t>(count), at))
            return false;
        std::memcpy(buffer, at, static_cast<std::size_t>(count));
        return true;
    }

private:
    ByteReader reader;
    std::int64_t size;
};

}  // namespace

ZitImage::~ZitImage()
{
    Release();
}

bool ZitImage::AllocateBlocks()
{
    // A texture already held is given back rather than leaked.
    FreeBlock(pixels);
    FreeBlock(palette);
    pixels = palette = nullptr;
    pixelBytes = paletteBytes = 0;
    if (!header.BlocksFit())
        return false;
    const std::int64_t paletteSize = header.PaletteSize();
    const std::int64_t pixelSize = header.PixelBlockSize();
    pixels = static_cast<std::uint8_t*>(AllocBlock(static_cast<int>(pixelSize)));
    if (pixels == nullptr)
        return false;
    pixelBytes = static_cast<std::int32_t>(pixelSize);
    if (header.IsPalettized()) {
        palette = static_cast<std::uint8_t*>(AllocBlock(static_cast<int>(paletteSize)));
        if (palette == nullptr)
            return false;
        paletteBytes = static_cast<std::int32_t>(paletteSize);
    }
    return true;
}

void ZitImage::CachePaletteColors()
{
    ZitPaletteColors(header, palette, paletteBytes, paletteColors);
}

bool ZitImage::WriteRows(const BitmapTarget& bitmap, int width, int height, RowObserver& observer) const
{
    // The texture's format settled once for all the rows; the bitmap's order is fixed.
    return VisitPixels([&](const auto& pixels) { return WriteBitmapRows(pixels, width, height, bitmap, observer); });
}

int ZitImage::Load(const char* path)
{
    // Whatever fails, the image is left empty: a block of the texture held before must never
    // outlive the header that described it.
    Release();
    if (OpenRead(path) == 0)
        return 0;
    StreamBytes file(*this);
    const int loaded = LoadFrom(file);
    CloseFile();
    return loaded;
}

int ZitImage::LoadBytes(const std::uint8_t* bytes, std::size_t length)
{
    Release();
    MemoryBytes file(bytes, length);
    return LoadFrom(file);
}

template <class FileBytes>
int ZitImage::LoadFrom(FileBytes& file)
{
    // A file too short to hold a header is no texture (GetPictureInfo says the same of it).
    // A file shorter than the blocks its header announces loads, the blocks zero past what
    // it holds (they start zeroed). Reads ask for no more than the file holds: a read into a
    // whole block commits every page of it on some systems (Wine's ReadFile does), though no
    // byte arrives.
    const std::int64_t fileBytes = file.Size();
    std::uint8_t headerBytes[ZitHeaderBytes] = {};
    const bool headerRead = file.Read(headerBytes, ZitHeaderBytes);
    header = ZitHeader::Parse(headerBytes);
    // A texture far larger than the file could hold is refused before any block is taken.
    if (!headerRead || !header.FileCanHoldPicture(fileBytes) || !AllocateBlocks()) {
        Release();
        return 0;
    }
    if (palette != nullptr)
        file.Read(palette, PresentBytes(paletteBytes, ZitHeaderBytes, fileBytes));
    file.Read(pixels, PresentBytes(pixelBytes, ZitHeaderBytes + std::int64_t{paletteBytes}, fileBytes));
    CachePaletteColors();
    return 1;
}

ZitLevel ZitImage::Level(int level) const
{
    const ZitLevelPlace place = header.LevelPlace(level, pixelBytes);
    return ZitLevel(pixels + place.start, place);
}

std::uint32_t ZitImage::GetPaletteColor(int index) const
{
    return ZitPaletteColor(header, palette, paletteBytes, index);
}

void ZitImage::Release()
{
    FreeBlock(pixels);
    FreeBlock(palette);
    pixels = palette = nullptr;
    pixelBytes = paletteBytes = 0;
    levelsGiven = false;
    header = ZitHeader{};
    CachePaletteColors();
}
