// Rows of colours written into a desktop host's buffer in the host's own channel order: one
// store a pixel, the format's colours settled once a row, never a call a pixel.
#pragma once

#include "image/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The stores below build each pixel in a register in memory order, that of a little-endian
// machine; every build (x86 natively and under MinGW) is one.
static_assert(std::endian::native == std::endian::little);

// The channel orders a host asks for, by the bytes of a pixel in memory.
enum class PixelOrder : std::uint8_t {
    Rgb,   // gdk-pixbuf without alpha
    Rgba,  // gdk-pixbuf with alpha
    Bgr,   // WIC's 24bppBGR
    Bgra,  // WIC's 32bppBGRA, Qt's ARGB32: the colour 0xAARRGGBB as a little-endian word
    Bgrx,  // Qt's RGB32: as Bgra, its alpha always 0xFF
    // Qt's Indexed8: one palette index a byte, the stream's palette (RowStream::PaletteColor)
    // its colours. Only a palettized picture's stream writes it, its rows' values being indices.
    Index8,
};

constexpr int PixelOrderBytes(PixelOrder order)
{
    if (order == PixelOrder::Index8)
        return 1;
    return order == PixelOrder::Rgb || order == PixelOrder::Bgr ? 3 : 4;
}

// Where a stream or an image writes its rows: row 0 (the top row) at `pixels`, each next one
// `stride` bytes further, every pixel in `order`. A Windows bitmap stores its rows bottom-up:
// then `pixels` is the top row, the last in memory, and each next row lies `stride` bytes
// before it.
struct RowTarget {
    std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    PixelOrder order = PixelOrder::Rgb;
    bool bottomUp = false;

    std::uint8_t* Row(int y) const
    {
        const std::size_t offset = static_cast<std::size_t>(y) * stride;
        return bottomUp ? pixels - offset : pixels + offset;
    }
};

// Told of each row written into a host's target, from the top: false stops the rows there.
class RowObserver {
public:
    virtual bool RowWritten(int y) = 0;

protected:
    ~RowObserver() = default;
};

// Stores the colour 0xAARRGGBB as one pixel in `Order`. With `Ahead`, a 3-byte pixel is one
// 4-byte store whose last byte the next pixel overwrites: the caller knows another follows.
template <PixelOrder Order, bool Ahead = false>
inline void StoreColor(std::uint8_t* out, std::uint32_t color)
{
    if constexpr (Order == PixelOrder::Index8) {
        *out = static_cast<std::uint8_t>(color);
    } else if constexpr (Order == PixelOrder::Bgra || Order == PixelOrder::Bgrx) {
        const std::uint32_t word = Order == PixelOrder::Bgrx ? color | 0xFF000000u : color;
        std::memcpy(out, &word, 4);
    } else if constexpr (Order == PixelOrder::Rgba) {
        // Byte-reversed, the colour is blue, green, red, alpha from the top: turned by a byte,
        // alpha, blue, green, red, which memory holds as red, green, blue, alpha.
        const std::uint32_t word = std::rotr(SwapBytes32(color), 8);
        std::memcpy(out, &word, 4);
    } else if constexpr (Order == PixelOrder::Rgb) {
        const std::uint32_t word = SwapBytes32(color) >> 8;
        if constexpr (Ahead) {
            std::memcpy(out, &word, 4);
        } else {
            out[0] = static_cast<std::uint8_t>(word);
            out[1] = static_cast<std::uint8_t>(word >> 8);
            out[2] = static_cast<std::uint8_t>(word >> 16);
        }
    } else {
        if constexpr (Ahead) {
            // Alpha's byte, which the next pixel overwrites, is stored as 0: a colour decoded
            // inline then need not work its alpha out.
            const std::uint32_t word = color & 0xFFFFFF;
            std::memcpy(out, &word, 4);
        } else {
            out[0] = static_cast<std::uint8_t>(color);
            out[1] = static_cast<std::uint8_t>(color >> 8);
            out[2] = static_cast<std::uint8_t>(color >> 16);
        }
    }
}

// Writes one row of `width` pixels. `Row` offers InBounds(), the pixels from the left that lie
// in the picture's data, which GetInBoundsPixel(x) reads without a test of its own, and
// GetPixel(x) for any pixel of the row. `out` is restrict-qualified: no store into the host's buffer
// changes what the row reads.
template <PixelOrder Order, class Row>
void WriteRowAs(const Row& row, int width, std::uint8_t* __restrict out)
{
    constexpr int bytes = PixelOrderBytes(Order);
    if (width <= 0)
        return;
    // A 3-byte pixel stored ahead needs a pixel after it: the last one is stored exactly.
    const int aheadLimit = bytes == 3 ? width - 1 : width;
    const int inBounds = row.InBounds() < 0 ? 0 : row.InBounds() < aheadLimit ? row.InBounds() : aheadLimit;
    int x = 0;
    // Four pixels a turn of the loop: fewer of its own instructions per pixel.
#pragma GCC unroll 4
    for (; x < inBounds; ++x, out += bytes)
        StoreColor<Order, true>(out, row.GetInBoundsPixel(x));
    for (; x < width; ++x, out += bytes)
        StoreColor<Order>(out, row.GetPixel(x));
}

// A row read at another width, each pixel the nearest of `row`, a row `fromWidth` pixels wide:
// pixel x is the row's pixel x * fromWidth / toWidth (a smaller picture sampled from a larger).
template <class Row>
class NearestRow {
public:
    NearestRow(const Row& row, int fromWidth, int toWidth) : row(row), fromWidth(fromWidth), toWidth(toWidth) { }
    // The pixels whose source lies before the row's InBounds().
    int InBounds() const
    {
        const std::int64_t count =
            (static_cast<std::int64_t>(row.InBounds()) * toWidth + fromWidth - 1) / std::max(fromWidth, 1);
        return static_cast<int>(count < toWidth ? count : toWidth);
    }
    std::uint32_t GetInBoundsPixel(int x) const { return row.GetInBoundsPixel(Source(x)); }
    std::uint32_t GetPixel(int x) const { return row.GetPixel(Source(x)); }

private:
    int Source(int x) const { return static_cast<int>(static_cast<std::int64_t>(x) * fromWidth / toWidth); }

    Row row;
    int fromWidth;
    int toWidth;
};

// The same in an order chosen at run time: one choice a row.
template <class Row>
void WriteRow(PixelOrder order, const Row& row, int width, std::uint8_t* out)
{
    switch (order) {
    case PixelOrder::Rgb: return WriteRowAs<PixelOrder::Rgb>(row, width, out);
    case PixelOrder::Rgba: return WriteRowAs<PixelOrder::Rgba>(row, width, out);
    case PixelOrder::Bgr: return WriteRowAs<PixelOrder::Bgr>(row, width, out);
    case PixelOrder::Bgra: return WriteRowAs<PixelOrder::Bgra>(row, width, out);
    case PixelOrder::Bgrx: return WriteRowAs<PixelOrder::Bgrx>(row, width, out);
    case PixelOrder::Index8: return WriteRowAs<PixelOrder::Index8>(row, width, out);
    }
}

// Writes `height` rows of `width` pixels of `pixels`, a view offering Row(y) for any y, into
// `target`, telling `observer` after each row; false when it stopped them. The target's size
// drives the loop, so no view, whatever its own size, writes past the target. `pixels` is
// taken by value: a copy that belongs to the row loop, which no store into the target can
// reach, so its fields stay in registers.
template <PixelOrder Order, class Pixels>
bool WriteRowsAs(Pixels pixels, int width, int height, const RowTarget& target, RowObserver& observer)
{
    for (int y = 0; y < height; ++y) {
        WriteRowAs<Order>(pixels.Row(y), width, target.Row(y));
        if (!observer.RowWritten(y))
            return false;
    }
    return true;
}

// The same in the target's order: one choice for all the rows.
template <class Pixels>
bool WriteRows(const Pixels& pixels, int width, int height, const RowTarget& target, RowObserver& observer)
{
    switch (target.order) {
    case PixelOrder::Rgb: return WriteRowsAs<PixelOrder::Rgb>(pixels, width, height, target, observer);
    case PixelOrder::Rgba: return WriteRowsAs<PixelOrder::Rgba>(pixels, width, height, target, observer);
    case PixelOrder::Bgr: return WriteRowsAs<PixelOrder::Bgr>(pixels, width, height, target, observer);
    case PixelOrder::Bgra: return WriteRowsAs<PixelOrder::Bgra>(pixels, width, height, target, observer);
    case PixelOrder::Bgrx: return WriteRowsAs<PixelOrder::Bgrx>(pixels, width, height, target, observer);
    // A whole picture's rows are colours, never a palette's indices.
    case PixelOrder::Index8: break;
    }
    return false;
}
