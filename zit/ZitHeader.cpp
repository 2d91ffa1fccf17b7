/*
 * Reads and writes the 16-byte little-endian ZIT header, and from it works out the sizes and
 * places of the palette and pixel blocks, including a mipmap chain of halving levels. TotalSize,
 * PixelBlockSize and LevelOffset all walk the same halving sequence. That lets StoredLevel and
 * ChainLevelPlace check that a level lies inside the pixel block and inside the bytes the caller
 * holds. BlocksFit, PixelsFileCanHold and FileCanHoldPicture limit what a header can ask a loader
 * to allocate, compared with the file's size. The palette helpers turn stored entries into colour
 * values and answer 0 for any entry that is not stored.
 */
#include "zit/ZitHeader.h"

#include "image/BitmapRows.h"
#include "image/ByteOrder.h"
#include "image/ColorCodec.h"
#include "image/PictureLimit.h"

#include <algorithm>

bool IsZitMagic(const std::uint8_t* firstBytes)
{
    return LoadU16Le(firstBytes) == ZitMagic;
}

// The casts keep only the bits that fit each field, so callers must pass values already in range.
void ZitHeader::Init(int format, int paletteCount, int flags, int width, int height, int extra)
{
    magic = ZitMagic;
    this->format = static_cast<std::uint16_t>(format);
    this->paletteCount = static_cast<std::uint16_t>(paletteCount);
    this->flags = static_cast<std::uint16_t>(flags);
    this->width = static_cast<std::uint16_t>(width);
    this->height = static_cast<std::uint16_t>(height);
    this->extra = static_cast<std::uint32_t>(extra);
}

// The field offsets match those Store writes, and `bytes` must hold at least ZitHeaderBytes.
ZitHeader ZitHeader::Parse(const std::uint8_t* bytes)
{
    ZitHeader header{};
    header.magic = LoadU16Le(bytes);
    header.format = LoadU16Le(bytes + 2);
    header.paletteCount = LoadU16Le(bytes + 4);
    header.flags = LoadU16Le(bytes + 6);
    header.width = LoadU16Le(bytes + 8);
    header.height = LoadU16Le(bytes + 10);
    header.extra = LoadU32Le(bytes + 12);
    return header;
}

void ZitHeader::Store(std::uint8_t* bytes) const
{
    StoreU16Le(bytes, magic);
    StoreU16Le(bytes + 2, format);
    StoreU16Le(bytes + 4, paletteCount);
    StoreU16Le(bytes + 6, flags);
    StoreU16Le(bytes + 8, width);
    StoreU16Le(bytes + 10, height);
    StoreU32Le(bytes + 12, extra);
}

// The palette term uses paletteCount even for direct colour, and PixelBlockSize subtracts that
// same term. With mipmaps, an 8x4 texture at 8 bits adds levels 8x4, 4x2 and 2x1 (32+8+2 = 42
// bytes), then stops once the height reaches 0.
std::int64_t ZitHeader::TotalSize() const
{
    const std::int64_t bits = PixelBits();
    std::int64_t total = ZitHeaderBytes + static_cast<std::int64_t>(BytesPerColor()) * paletteCount;
    if (!HasMipmaps())
        return total + bits * height * width / 8;
    for (std::int64_t w = width, h = height; w >= 1 && h >= 1; w >>= 1, h >>= 1)
        total += bits * h * w / 8;
    return total;
}

std::int64_t ZitHeader::PaletteSize() const
{
    return IsPalettized() ? static_cast<std::int64_t>(BytesPerColor()) * paletteCount : 0;
}

std::int64_t ZitHeader::PixelBlockSize() const
{
    return TotalSize() - ZitHeaderBytes - static_cast<std::int64_t>(BytesPerColor()) * paletteCount;
}

// Counts the pixels of all levels before `level` and converts them to bytes once at the end. For
// 8x4 at 4 bits, level 2 starts at (32+8)*4/8 = 20.
std::int64_t ZitHeader::LevelOffset(int level) const
{
    if (!HasMipmaps())
        return 0;
    std::int64_t pixelCount = 0;
    std::int64_t w = width;
    std::int64_t h = height;
    for (int i = 0; i < level && w >= 1 && h >= 1; ++i, w >>= 1, h >>= 1)
        pixelCount += w * h;
    return pixelCount * PixelBits() / 8;
}

void ZitHeader::LevelDimensions(int level, int& levelWidth, int& levelHeight) const
{
    int w = width;
    int h = height;
    if (HasMipmaps()) {
        // The halving stops once the width is 0; the height keeps what it has reached.
        for (int i = 0; i < level && w >= 1; ++i) {
            w >>= 1;
            h >>= 1;
        }
    }
    levelWidth = w;
    levelHeight = h;
}

// Follows the width alone: width 8 gives 4 levels, and width 0 gives none.
int ZitHeader::LevelCount() const
{
    int count = 0;
    for (int w = width; w >= 1; w >>= 1)
        ++count;
    return count;
}

// The outputs are filled even when false is returned. A level above 0 exists only when the header
// has mipmaps.
bool ZitHeader::StoredLevel(int level, int& levelWidth, int& levelHeight, std::int64_t& start, std::int64_t& size) const
{
    LevelDimensions(level, levelWidth, levelHeight);
    start = LevelOffset(level);
    size = static_cast<std::int64_t>(PixelBits()) * levelWidth * levelHeight / 8;
    if (level < 0 || (level > 0 && !HasMipmaps()))
        return false;
    return levelWidth >= 1 && levelHeight >= 1 && size > 0 && start + size <= PixelBlockSize();
}

ZitLevelPlace ZitHeader::ChainLevelPlace(int level, std::int64_t blockBytes) const
{
    ZitLevelPlace place;
    // The level must also end within blockBytes, the pixel bytes the caller actually holds. Any
    // failure gives a default-constructed place.
    if (!StoredLevel(level, place.width, place.height, place.start, place.size) ||
        place.start + place.size > blockBytes)
        return {};
    place.pixelBits = PixelBits();
    place.rows = ZitRows::Packed;
    return place;
}

namespace {

bool FitsInt32(std::int64_t size)
{
    return size >= 0 && size <= INT32_MAX;
}

}  // namespace

bool ZitHeader::BlocksFit() const
{
    const std::int64_t paletteSize = PaletteSize();
    const std::int64_t pixelSize = PixelBlockSize();
    // The sum with the header is checked as well, because each block can fit on its own while the
    // total does not.
    return FitsInt32(paletteSize) && FitsInt32(pixelSize) && FitsInt32(ZitHeaderBytes + paletteSize + pixelSize);
}

int ZitHeader::BudgetPixelBits() const
{
    // Formats under 4 bits count as 4. This also keeps PixelsFileCanHold from dividing by zero
    // when PixelBits is 0.
    return std::max(PixelBits(), 4);
}

std::uint64_t ZitHeader::PixelsFileCanHold(std::int64_t fileBytes) const
{
    // A truncated texture that still holds a tenth of its pixel data stays within 16 times
    // what its bytes encode, and loads, zero-filled past its end. A file whose size cannot be
    // told holds, for this purpose, nothing.
    const std::int64_t pixelBytes = std::max<std::int64_t>(fileBytes - ZitHeaderBytes - PaletteSize(), 0);
    // For example, 100 pixel bytes at 8 bits give 100*8/8*16 = 1600 pixels.
    return static_cast<std::uint64_t>(pixelBytes) * 8 / static_cast<std::uint64_t>(BudgetPixelBits()) * 16;
}

std::uint64_t ZitHeader::DecodingCost() const
{
    return static_cast<std::uint64_t>(PaletteSize()) + static_cast<std::uint64_t>(PixelBlockSize()) +
           BitmapBytes(width, height);
}

bool ZitHeader::FileCanHoldPicture(std::int64_t fileBytes) const
{
    // The pixel count is multiplied in 64 bits, because two 16-bit sizes multiplied as int can
    // overflow.
    return PictureFitsFile(DecodingCost(), static_cast<std::uint64_t>(width) * height, PixelsFileCanHold(fileBytes));
}

bool ZitPaletteEntryStored(const ZitHeader& header, std::int64_t paletteBytes, int index)
{
    const int bytes = header.BytesPerColor();
    // For example, with 2-byte colours, index 3 needs paletteBytes of at least 8.
    return index >= 0 && index < header.paletteCount && bytes >= 1 && bytes <= 4 &&
           (static_cast<std::int64_t>(index) + 1) * bytes <= paletteBytes;
}

std::uint32_t ZitPaletteColor(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                              int index)
{
    if (palette == nullptr || !ZitPaletteEntryStored(header, paletteBytes, index))
        return 0;
    const int bytes = header.BytesPerColor();
    return DecodeColorValue(LoadLe(palette + static_cast<std::int64_t>(index) * bytes, bytes), bytes * 8,
                            header.ColorKind());
}

void ZitPaletteColors(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                      std::uint32_t (&colors)[256])
{
    // Indices at or past paletteCount come out as 0, so a lookup by any 8-bit index reads a
    // defined value.
    for (int index = 0; index < 256; ++index)
        colors[index] = ZitPaletteColor(header, palette, paletteBytes, index);
}
