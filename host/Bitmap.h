// The bitmap a plug-in's GetPicture hands to the host: a 40-byte BITMAPINFOHEADER and the
// pixel rows, in two moveable local-memory blocks that are locked when they arrive and that
// the host gives back.
#pragma once

#include "image/ByteOrder.h"
#include "spi/Frame.h"

#include <cstdint>
#include <string>

// The fields of a BITMAPINFOHEADER that a host reads, from its 40 bytes.
class DibHeader {
public:
    explicit DibHeader(const std::uint8_t* bytes) : bytes(bytes) { }
    std::uint32_t Size() const { return LoadU32Le(bytes); }
    std::int32_t Width() const { return static_cast<std::int32_t>(LoadU32Le(bytes + 4)); }
    // Positive: the rows are stored bottom-up.
    std::int32_t Height() const { return static_cast<std::int32_t>(LoadU32Le(bytes + 8)); }
    int Planes() const { return LoadU16Le(bytes + 12); }
    int BitCount() const { return LoadU16Le(bytes + 14); }
    std::uint32_t Compression() const { return LoadU32Le(bytes + 16); }
    std::uint32_t ImageBytes() const { return LoadU32Le(bytes + 20); }
    // Bytes per row of a 24-bit bitmap this wide, the only kind the plug-ins hand over.
    std::int64_t Stride() const { return BitmapStride(Width()); }

private:
    const std::uint8_t* bytes;
};

// Owns the two blocks of one GetPicture: whatever the plug-in stored in HeaderOut() and
// PixelsOut() is unlocked and freed when the object goes, as a host gives it back.
class BitmapBlocks {
public:
    BitmapBlocks() = default;
    BitmapBlocks(const BitmapBlocks&) = delete;
    BitmapBlocks& operator=(const BitmapBlocks&) = delete;
    ~BitmapBlocks() { Release(); }

    // The out-parameters of GetPicture.
    HLOCAL* HeaderOut() { return &header; }
    HLOCAL* PixelsOut() { return &pixels; }

    bool HasHeader() const { return header != nullptr; }
    bool HasPixels() const { return pixels != nullptr; }

    // The blocks' bytes, locked on first use: null for a block not handed over, and on
    // Windows for a pixel block of 0 bytes.
    const std::uint8_t* HeaderBytes();
    const std::uint8_t* PixelBytes();
    // Only with a header block.
    DibHeader Header() { return DibHeader(HeaderBytes()); }

    // Gives both blocks back, unlocked and freed; the object is then empty.
    void Release();

private:
    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    const std::uint8_t* headerBytes = nullptr;
    const std::uint8_t* pixelBytes = nullptr;
};

// Writes the bitmap as a BMP file: a BITMAPFILEHEADER, then the two blocks exactly as the
// plug-in handed them over. Whole or not at all; false, with the reason in `error`, on failure.
bool WriteBmp(const std::string& path, BitmapBlocks& bitmap, std::string& error);
