// The 16-byte ZIT header and the arithmetic of the blocks it describes: palette, pixel
// block and mipmap chain. All sizes are computed wide (64-bit): the bit count of an
// 8192 x 8192 ARGB8888 level already passes 2^31, though its byte count does not.
#pragma once

#include <cstdint>

// The header's bytes in the file: seven little-endian fields, no padding.
constexpr int ZitHeaderBytes = 16;
constexpr std::uint16_t ZitMagic = 0x545A;  // the bytes "ZT"
constexpr std::uint16_t ZitMipmapFlag = 0x0001;

// Whether a file's first two bytes are the magic "ZT".
bool IsZitMagic(const std::uint8_t* firstBytes);

// Pixels of 8, 16, 24 or 32 bits are stored whole; other widths have no colour codec.
constexpr bool IsWholeBytePixel(int pixelBits)
{
    return pixelBits == 8 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
}

// How the rows of a level begin. Level 0 is read as the file's rows lay it out: each row at
// the byte where its first bit falls, so at 4 bits with an odd width a row may begin in the
// middle of a byte that the row before also uses. The writer packs the mipmap levels of 4-bit
// textures pixel after pixel (pixel y x width + x, low nibble first) instead, so that the
// chain of a tall picture, whose last levels are one pixel wide, gives each pixel a nibble of
// its own. At 8 bits and more the two layouts are the same.
enum class ZitRows : std::uint8_t { StartOnBytes, Packed };

// Where a level's pixels lie, as every reader of a level (the image, the stream) reads them:
// its start and the bytes it may read within the pixel block, its size in pixels, its pixel
// width and how its rows begin. A level the block does not hold has no pixels and no bytes.
struct ZitLevelPlace {
    std::int64_t start = 0;
    std::int64_t size = 0;
    int width = 0;
    int height = 0;
    int pixelBits = 0;
    ZitRows rows = ZitRows::StartOnBytes;
};

struct ZitHeader {
    std::uint16_t magic;
    std::uint16_t format;
    std::uint16_t paletteCount;
    std::uint16_t flags;
    std::uint16_t width;
    std::uint16_t height;
    std::uint32_t extra;

    void Init(int format, int paletteCount, int flags, int width, int height, int extra);
    // The header held in the ZitHeaderBytes bytes at `bytes`, and back: the one way a header
    // goes between a file (or a host's buffer) and memory, on a machine of either byte order.
    static ZitHeader Parse(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;

    constexpr int BytesPerColor() const { return format & 0x000F; }
    constexpr int ColorKind() const { return (format & 0x00F0) >> 4; }
    constexpr int PixelBits() const { return (format & 0x3F00) >> 8; }
    constexpr bool IsPalettized() const { return (format & 0xC000) == 0x8000; }
    constexpr bool HasMipmaps() const { return (flags & ZitMipmapFlag) != 0; }

    // Header, palette counted from paletteCount whether or not the format has one, pixel block.
    std::int64_t TotalSize() const;
    // The palette block as stored: present only for palettized formats.
    std::int64_t PaletteSize() const;
    std::int64_t PixelBlockSize() const;
    std::int64_t LevelOffset(int level) const;
    void LevelDimensions(int level, int& levelWidth, int& levelHeight) const;
    int LevelCount() const;
    // Level `level` as stored: its size in pixels, and its start and byte count within the pixel
    // block. False when the level has no byte of its own there: it is past the chain, or (at 4
    // pixel bits) it rounds to no byte or runs past the block.
    bool StoredLevel(int level, int& levelWidth, int& levelHeight, std::int64_t& start, std::int64_t& size) const;
    // Level `level` as the readers see it in a pixel block of `blockBytes` bytes (a reader that
    // holds the block passes its size, PixelBlockSize(), so that a pixel's read works nothing
    // out). Level 0 may read up to the end of the block: at 4 bits with an odd width and height
    // its last pixel's byte lies just past the level's rounded size, in the chain when there is
    // one. A level of the chain reads its stored bytes alone, its rows packed; one not stored
    // (see StoredLevel) or not in the block has no pixels.
    ZitLevelPlace LevelPlace(int level, std::int64_t blockBytes) const
    {
        if (level == 0)
            return {0, blockBytes, width, height, PixelBits(), ZitRows::StartOnBytes};
        return ChainLevelPlace(level, blockBytes);
    }
    // LevelPlace of a level of the chain (1 or more).
    ZitLevelPlace ChainLevelPlace(int level, std::int64_t blockBytes) const;
    // Whether the blocks fit the signed 32-bit sizes they are addressed with: the palette
    // block, the pixel block and the file that holds both. A texture whose blocks do not fit
    // is refused whatever reads it.
    bool BlocksFit() const;
    // The pixel width a file's bytes are weighed at: the format's own, but never below the
    // table's smallest (4 bits), so that a code whose pixels no codec reads cannot count a
    // byte as 8 pixels.
    int BudgetPixelBits() const;
    // The most level-0 pixels a file of `fileBytes` bytes (negative: of a size that cannot be
    // told) may announce by what it holds: 16 times what its bytes after the header and the
    // palette could encode.
    std::uint64_t PixelsFileCanHold(std::int64_t fileBytes) const;
    // What loading and handing over the texture costs the plug-in in bytes: the palette block,
    // the pixel block with its chain, and the bitmap.
    std::uint64_t DecodingCost() const;
    // Whether a file of `fileBytes` bytes (negative: of a size that cannot be told) may be
    // loaded as the texture this header announces, its blocks zero past the file's end: a
    // texture that costs little always, a larger one when the file could hold its pixels.
    bool FileCanHoldPicture(std::int64_t fileBytes) const;
};

// The palette block's entries, read by the header's layout of a colour.
// Whether palette entry `index` lies in the first `paletteBytes` bytes of the palette block
// and has a colour: an index past the palette (pixel data may hold any) has no entry, and
// neither has an entry of a width no colour has.
bool ZitPaletteEntryStored(const ZitHeader& header, std::int64_t paletteBytes, int index);
// The colour of entry `index` of the palette whose first `paletteBytes` bytes are at
// `palette`; 0 for an entry not stored.
std::uint32_t ZitPaletteColor(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                              int index);
// The colours of entries 0 to 255, the only ones an index of 4 or 8 bits can name.
void ZitPaletteColors(const ZitHeader& header, const std::uint8_t* palette, std::int64_t paletteBytes,
                      std::uint32_t (&colors)[256]);
