#include "zit/ZitImage.h"

#include "image/ColorCodec.h"

#include <algorithm>
#include <cstdint>

namespace {

bool FitsInt32(std::int64_t size)
{
    return size >= 0 && size <= INT32_MAX;
}

// Little-endian value of `count` bytes at `at`.
std::uint32_t LoadLe(const std::uint8_t* at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

void StoreLe(std::uint8_t* at, int count, std::uint32_t value)
{
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The part of a block of `size` bytes at `offset` that a file of `fileBytes` bytes holds
// (-1: of unknown size, so all of it is asked for).
int HeldBytes(int size, std::int64_t offset, std::int64_t fileBytes)
{
    if (fileBytes < 0)
        return size;
    return static_cast<int>(std::clamp<std::int64_t>(fileBytes - offset, 0, size));
}

}  // namespace

ZitImage::~ZitImage()
{
    Release();
}

int ZitImage::SelectFormat(int colorBits, int colorKind, int paletteCount, int indexBits)
{
    if (paletteCount == 0) {
        switch (colorBits) {
        case 8: return 0x0801;
        case 16:
            if (colorKind == RGB565) return 0x1002;
            if (colorKind == ARGB1555) return 0x1012;
            if (colorKind == ARGB4444) return 0x1042;
            break;
        case 24: return 0x1803;
        case 32: return 0x2084;
        default: break;
        }
    } else if (indexBits == 8) {
        switch (colorBits) {
        case 16:
            if (colorKind == RGB565) return 0x8802;
            if (colorKind == ARGB1555) return 0x8812;
            if (colorKind == ARGB4444) return 0x8842;
            break;
        case 24: return 0x8803;
        case 32: return 0x8884;
        default: break;
        }
    } else if (indexBits == 4) {
        if (colorBits == 16 && colorKind == RGB565) return 0x8402;
        if (colorBits == 24) return 0x8403;
    }
    return 0x2084;
}

bool ZitImage::AllocateBlocks()
{
    // A texture already held is given back rather than leaked.
    FreeBlock(pixels);
    FreeBlock(palette);
    pixels = palette = nullptr;
    pixelBytes = paletteBytes = 0;
    const std::int64_t paletteSize = header.PaletteSize();
    const std::int64_t pixelSize = header.PixelBlockSize();
    // Blocks are addressed with signed 32-bit sizes, and so is the file that holds them.
    if (!FitsInt32(paletteSize) || !FitsInt32(pixelSize) || !FitsInt32(16 + paletteSize + pixelSize))
        return false;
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

void ZitImage::TakeHeader()
{
    const int bits = header.PixelBits();
    if (header.IsPalettized()) {
        codec = bits == 4 ? ZitPixelCodec::Index4 : bits == 8 ? ZitPixelCodec::Index8 : ZitPixelCodec::IndexNone;
    } else if (!IsWholeBytePixel(bits)) {
        codec = ZitPixelCodec::Zero;
    } else if (bits != ColorBits()) {
        codec = ZitPixelCodec::General;
    } else if (bits == 16) {
        const int kind = ColorKind();
        codec = kind == RGB565     ? ZitPixelCodec::Rgb565
                : kind == ARGB1555 ? ZitPixelCodec::Argb1555
                : kind == ARGB4444 ? ZitPixelCodec::Argb4444
                                   : ZitPixelCodec::Zero;
    } else {
        codec = bits == 8 ? ZitPixelCodec::Rgb332 : bits == 24 ? ZitPixelCodec::Rgb888 : ZitPixelCodec::Argb8888;
    }
    for (int index = 0; index < 256; ++index)
        paletteColors[index] = GetPaletteColor(index);
}

int ZitImage::Create(int colorBits, int colorKind, int paletteCount, int indexBits, int width, int height,
                     int extra, int flags)
{
    header.Init(SelectFormat(colorBits, colorKind, paletteCount, indexBits), paletteCount, flags, width, height,
                extra);
    const bool allocated = AllocateBlocks();
    TakeHeader();
    return allocated ? 1 : 0;
}

int ZitImage::Load(const char* path)
{
    if (OpenRead(path) == 0)
        return 0;
    // A file too short to hold a header is no texture (GetPictureInfo says the same of it).
    // A file shorter than the blocks its header announces loads, the blocks zero past what
    // it holds (they start zeroed). Reads ask for no more than the file holds: a read into a
    // whole block commits every page of it on some systems (Wine's ReadFile does), though no
    // byte arrives.
    const std::int64_t fileBytes = FileSize();
    header = ZitHeader{};
    // A texture far larger than the file could hold is refused before any block is taken.
    if (ReadBlock(&header, sizeof header) == 0 || !header.FileCanHoldPicture(fileBytes) || !AllocateBlocks()) {
        CloseFile();
        TakeHeader();
        return 0;
    }
    const std::int64_t paletteOffset = sizeof header;
    if (palette != nullptr)
        ReadBlock(palette, HeldBytes(paletteBytes, paletteOffset, fileBytes));
    ReadBlock(pixels, HeldBytes(pixelBytes, paletteOffset + paletteBytes, fileBytes));
    CloseFile();
    TakeHeader();
    return 1;
}

std::int64_t ZitImage::PixelOffset(int x, int y, int pixelBits) const
{
    // Rounded down once per row start and once per column, as the file's rows are laid out;
    // at 4 bits with an odd width this does not address every row consistently, and any
    // byte that falls outside the block reads as 0.
    return (static_cast<std::int64_t>(header.width) * pixelBits * y >> 3) +
           (static_cast<std::int64_t>(x) * pixelBits >> 3);
}

std::uint32_t ZitImage::ReadPixelBytes(std::int64_t offset, int count) const
{
    if (offset < 0 || offset + count > pixelBytes)
        return 0;
    return LoadLe(pixels + offset, count);
}

std::uint32_t ZitImage::GetPixelGeneral(int x, int y) const
{
    const int bits = header.PixelBits();
    return DecodeColor(ReadPixelBytes(PixelOffset(x, y, bits), bits / 8), ColorBits(), ColorKind());
}

void ZitImage::SetPixel(int x, int y, std::uint32_t value, int)
{
    const int bits = header.PixelBits();
    const std::int64_t offset = PixelOffset(x, y, bits);
    const int count = bits == 4 ? 1 : bits / 8;
    if (offset < 0 || offset + count > pixelBytes)
        return;
    std::uint8_t* at = pixels + offset;
    if (PaletteCount() != 0) {
        if (bits == 8) {
            *at = static_cast<std::uint8_t>(value);
        } else if (bits == 4) {
            // The nibble GetPixel reads: low for even x, high for odd x.
            const std::uint8_t nibble = value & 0x0F;
            *at = (x & 1) != 0 ? static_cast<std::uint8_t>((*at & 0x0F) | (nibble << 4))
                               : static_cast<std::uint8_t>((*at & 0xF0) | nibble);
        }
        return;
    }
    if (IsWholeBytePixel(bits))
        StoreLe(at, count, EncodeColor(value, ColorBits(), ColorKind()));
}

bool ZitImage::PaletteEntryHeld(int index) const
{
    // An index past the palette (pixel data may hold any) has no entry: it reads colour 0
    // and takes no write.
    const int bytes = header.BytesPerColor();
    return palette != nullptr && index >= 0 && index < header.paletteCount && bytes >= 1 && bytes <= 4;
}

std::uint32_t ZitImage::GetPaletteColor(int index) const
{
    if (!PaletteEntryHeld(index))
        return 0;
    const int bytes = header.BytesPerColor();
    return DecodeColor(LoadLe(palette + index * bytes, bytes), bytes * 8, ColorKind());
}

void ZitImage::SetPaletteColor(int index, std::uint32_t color)
{
    if (!PaletteEntryHeld(index))
        return;
    const int bytes = header.BytesPerColor();
    StoreLe(palette + index * bytes, bytes, EncodeColor(color, bytes * 8, ColorKind()));
    if (index < 256)
        paletteColors[index] = GetPaletteColor(index);
}

void ZitImage::Release()
{
    FreeBlock(pixels);
    FreeBlock(palette);
    pixels = palette = nullptr;
    pixelBytes = paletteBytes = 0;
    header = ZitHeader{};
    TakeHeader();
}

bool ZitImage::FindLevel(int level, LevelSpan& span) const
{
    span.level = level;
    return header.StoredLevel(level, span.width, span.height, span.start, span.size) &&
           span.start + span.size <= pixelBytes;
}

bool ZitImage::LevelHeld(int level) const
{
    LevelSpan span{};
    return FindLevel(level, span);
}

std::uint32_t ZitImage::ReadLevelIndex(const LevelSpan& span, int x, int y) const
{
    if (span.level == 0)
        return GetPixel(x, y, 1);
    // The mipmap levels of 4-bit textures are packed in pixel order (pixel y * width + x,
    // low nibble first). For an even width that is the row layout of level 0; for an odd width
    // (the chain of a tall picture ends in levels one pixel wide) the row layout would give
    // two pixels one nibble.
    const std::int64_t pixel = static_cast<std::int64_t>(y) * span.width + x;
    if (header.PixelBits() == 8)
        return pixels[span.start + pixel];
    if (pixel / 2 >= span.size)
        return 0;
    const std::uint8_t pair = pixels[span.start + pixel / 2];
    return (pixel & 1) != 0 ? pair >> 4 : pair & 0x0Fu;
}

void ZitImage::WriteLevelIndex(const LevelSpan& span, int x, int y, std::uint32_t index)
{
    const std::int64_t pixel = static_cast<std::int64_t>(y) * span.width + x;
    if (header.PixelBits() == 8) {
        pixels[span.start + pixel] = static_cast<std::uint8_t>(index);
        return;
    }
    // The last pixel of a 4-bit level with an odd pixel count has no nibble of its own.
    if (pixel / 2 >= span.size)
        return;
    std::uint8_t& pair = pixels[span.start + pixel / 2];
    const auto nibble = static_cast<std::uint8_t>(index & 0x0F);
    pair = (pixel & 1) != 0 ? static_cast<std::uint8_t>((pair & 0x0F) | (nibble << 4))
                            : static_cast<std::uint8_t>((pair & 0xF0) | nibble);
}

std::uint32_t ZitImage::GetLevelPixel(int level, int x, int y, int raw) const
{
    if (level == 0)
        return GetPixel(x, y, raw);
    LevelSpan span{};
    if (!FindLevel(level, span) || x < 0 || y < 0 || x >= span.width || y >= span.height)
        return 0;
    const int bits = header.PixelBits();
    if (header.IsPalettized()) {
        const std::uint32_t index = bits == 4 || bits == 8 ? ReadLevelIndex(span, x, y) : 0;
        return (raw & 1) != 0 ? index : GetPaletteColor(static_cast<int>(index));
    }
    if (!IsWholeBytePixel(bits))
        return 0;
    return ReadPixelColor(x, y, bits, header.ColorKind(), span.width * bits / 8, pixels + span.start);
}
