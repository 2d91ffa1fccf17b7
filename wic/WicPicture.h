// A picture decoded for a WIC host, over the format's row stream (image/RowStream.h): the
// header read from the file's start, the plug-ins' rule of how costly a picture the file may
// announce applied, then every row written once into a block of the host's pixel format, from
// which any rectangle is copied. Nothing here is Windows': the COM classes read the file
// through a ByteSource over an IStream, and a native program can drive the same code.
#pragma once

#include "image/PixelOrder.h"
#include "image/RowStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// A file read from its start, in chunks.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Goes back to the file's first byte.
    virtual bool Rewind() = 0;
    // Reads up to `capacity` bytes into `buffer`; `got` is 0 at the end. False on a read error.
    virtual bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) = 0;
    // The file's size in bytes; false when it cannot be told.
    virtual bool Size(std::uint64_t& bytes) = 0;
};

enum class DecodeResult : std::uint8_t {
    Decoded,
    NotThisFormat,  // the file does not begin as the format's files do
    Damaged,        // it does, but it is no picture the plug-in loads
    NoMemory,       // the picture's memory cannot be had
    ReadFailed,     // the source did not give its bytes
};

// What decoding needs of a format.
struct StreamFormat {
    // A new stream in stage Header; nullptr when there is no memory for one.
    std::unique_ptr<RowStream> (*newStream)();
    // Whether the file's first `count` bytes are the format's magic, as the plug-in tests it.
    bool (*hasMagic)(const std::uint8_t* bytes, std::size_t count);
};

// The picture's size as its header tells it, and the size of the rows a request gets.
struct PictureInfo {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    int rowsWidth = 0;
    int rowsHeight = 0;
};

// The pixel order of a picture: straight BGRA with alpha, BGR without (WIC's 32bppBGRA and
// 24bppBGR), and its bytes per pixel.
constexpr PixelOrder WicPixelOrder(bool hasAlpha)
{
    return hasAlpha ? PixelOrder::Bgra : PixelOrder::Bgr;
}

// A request of 0 x 0 asks for the picture itself; a larger one lets a texture with a mipmap
// chain answer from the smallest stored level at least that large.
struct RowsRequest {
    int width = 0;
    int height = 0;
};

// Reads the header alone (and, for a costly picture, the file's size).
DecodeResult ReadPictureInfo(const StreamFormat& format, ByteSource& source, RowsRequest request, PictureInfo& info);

struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

enum class CopyResult : std::uint8_t {
    Copied,
    BadRectangle,  // not inside the picture
    BadStride,     // shorter than a row of the rectangle
    SmallBuffer,   // the buffer ends before the rectangle's last byte
};

class DecodedPicture {
public:
    // Reads the file from its start and writes every row once.
    DecodeResult Decode(const StreamFormat& format, ByteSource& source, RowsRequest request);

    int Width() const { return width; }
    int Height() const { return height; }
    bool HasAlpha() const { return hasAlpha; }
    int PixelBytes() const { return PixelOrderBytes(WicPixelOrder(hasAlpha)); }

    // Copies `rect` into `out`, row after row `stride` bytes apart, checking every bound
    // before the first byte is written: `bufferBytes` is what `out` holds.
    CopyResult Copy(const PixelRect& rect, std::uint64_t stride, std::uint64_t bufferBytes, std::uint8_t* out) const;

private:
    std::unique_ptr<std::uint8_t[]> pixels;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};
