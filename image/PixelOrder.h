// Rows of colours written into a desktop host's buffer in the host's own channel order: one
// store a pixel, the format's colours settled once a row, never a call a pixel.
#pragma once

#include "image/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Calls `visit` with `order` as a std::integral_constant: the one place where a channel order
// known at run time becomes one known at compile time. A row loop chooses its writer through it
// once, when its rows start, never once a row.
template <class Visitor>
decltype(auto) VisitPixelOrder(PixelOrder order, Visitor&& visit)
{
    switch (order) {
    case PixelOrder::Rgb: return visit(std::integral_constant<PixelOrder, PixelOrder::Rgb>{});
    case PixelOrder::Rgba: return visit(std::integral_constant<PixelOrder, PixelOrder::Rgba>{});
    case PixelOrder::Bgr: return visit(std::integral_constant<PixelOrder, PixelOrder::Bgr>{});
    case PixelOrder::Bgra: return visit(std::integral_constant<PixelOrder, PixelOrder::Bgra>{});
    case PixelOrder::Bgrx: return visit(std::integral_constant<PixelOrder, PixelOrder::Bgrx>{});
    case PixelOrder::Index8: break;
    }
    return visit(std::integral_constant<PixelOrder, PixelOrder::Index8>{});
}
