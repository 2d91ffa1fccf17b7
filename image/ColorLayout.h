// The layouts a stored colour value may have, one row each: its width, the colour kind that
// names it, its name, and where its alpha, red, green and blue lie in the value, from which its
// decoding and encoding follow. The codecs, the texture formats, the pixel readers and the
// tools' names all read this table: a new layout is a new row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

// Layout selector of 16-bit colour values; 32-bit colours carry ARGB8888.
enum ColorKindCode : int { RGB565 = 0, ARGB1555 = 1, ARGB4444 = 4, ARGB8888 = 8 };

// One channel's bits in a stored value, `bits` wide from bit `shift` up; none when `bits` is 0.
struct ColorField {
    int shift = 0;
    int bits = 0;
};

struct ColorLayout {
    int colorBits;  // the width of a stored value: 8, 16, 24 or 32
    int colorKind;  // the kind a texture stores with it; it chooses among layouts of one width
    const char* name;
    ColorField alpha;  // no bits: the layout has no alpha, decodes alpha 0 and drops it on encoding
    ColorField red;
    ColorField green;
    ColorField blue;

    constexpr bool HasAlpha() const { return alpha.bits != 0; }
};

// A field as its 8-bit channel, by one shift and one mask: the field in the channel's top bits,
// the low bits 0, so that encoding gives the field back. A field of one bit is all or nothing
// (ARGB1555's alpha: a texel is either transparent or opaque), which encodes back to the bit as
// any channel of 0x80 or more does. Every choice is made at compile time, so that a pixel loop
// holds the plain shifts and masks and drops what its caller does not keep (the alpha of a
// bitmap without one).
template <ColorField Field>
constexpr std::uint32_t DecodeField(std::uint32_t value)
{
    constexpr std::uint32_t mask = ((1u << Field.bits) - 1) << (8 - Field.bits);
    if constexpr (Field.bits == 0)
        return 0;
    else if constexpr (Field.bits == 1)
        return ((value >> Field.shift) & 1) * 0xFF;
    else if constexpr (Field.shift + Field.bits >= 8)
        return (value >> (Field.shift + Field.bits - 8)) & mask;
    else
        return (value << (8 - Field.shift - Field.bits)) & mask;
}

// The top bits of the 8-bit `channel` in the field's place: no rounding.
template <ColorField Field>
constexpr std::uint32_t EncodeField(std::uint32_t channel)
{
    constexpr std::uint32_t mask = ((1u << Field.bits) - 1) << Field.shift;
    if constexpr (Field.bits == 0)
        return 0;
    else if constexpr (Field.shift + Field.bits >= 8)
        return (channel << (Field.shift + Field.bits - 8)) & mask;
    else
        return (channel >> (8 - Field.shift - Field.bits)) & mask;
}

// The layouts. A value of 8, 24 or 32 bits has one layout whatever its kind says; the kind
// chooses only among layouts that share a width (ColorLayoutRow::Reads).
inline constexpr ColorLayout colorLayouts[] = {
    // bits  kind      name        alpha     red       green     blue
    {8, 0, "RGB332", {}, {5, 3}, {2, 3}, {0, 2}},
    {16, RGB565, "RGB565", {}, {11, 5}, {5, 6}, {0, 5}},
    {16, ARGB1555, "ARGB1555", {15, 1}, {10, 5}, {5, 5}, {0, 5}},
    {16, ARGB4444, "ARGB4444", {12, 4}, {8, 4}, {4, 4}, {0, 4}},
    {24, 0, "RGB888", {}, {16, 8}, {8, 8}, {0, 8}},
    {32, ARGB8888, "ARGB8888", {24, 8}, {16, 8}, {8, 8}, {0, 8}},
};

constexpr std::size_t colorLayoutCount = std::size(colorLayouts);

// Whether the kind chooses among the layouts of `colorBits`: only where more than one has it.
constexpr bool ColorKindChooses(int colorBits)
{
    int count = 0;
    for (const ColorLayout& layout : colorLayouts)
        count += layout.colorBits == colorBits ? 1 : 0;
    return count > 1;
}

// Row `Index` of the table as a type, so that a loop instantiated for it decodes with shifts and
// masks known at compile time.
template <std::size_t Index>
struct ColorLayoutRow {
    static constexpr const ColorLayout& layout = colorLayouts[Index];
    static constexpr bool kindChooses = ColorKindChooses(layout.colorBits);
    static constexpr bool Reads(int colorBits, int colorKind)
    {
        return colorBits == layout.colorBits && (!kindChooses || colorKind == layout.colorKind);
    }
    // The stored value as the colour 0xAARRGGBB; bits outside the fields are ignored. Each
    // channel is shifted into place last, so that a caller that drops alpha drops its work too.
    static constexpr std::uint32_t Decode(std::uint32_t value)
    {
        return (DecodeField<layout.alpha>(value) << 24) | (DecodeField<layout.red>(value) << 16) |
               (DecodeField<layout.green>(value) << 8) | DecodeField<layout.blue>(value);
    }
    static constexpr std::uint32_t Encode(std::uint32_t color)
    {
        return EncodeField<layout.alpha>(color >> 24) | EncodeField<layout.red>((color >> 16) & 0xFF) |
               EncodeField<layout.green>((color >> 8) & 0xFF) | EncodeField<layout.blue>(color & 0xFF);
    }
    // The colour a host that shows alpha (a viewer, a PNG) shows for a decoded `color`: an alpha
    // field of 2 to 7 bits is widened to the full 8 by repeating it, so that the layout's largest
    // alpha is opaque (a 4-bit 0xF is 0xFF, 0x8 is 0x88). One bit already decodes to 0 or 0xFF;
    // the colour channels stay as decoded, as the plug-ins' bitmaps show them.
    static constexpr std::uint32_t Shown(std::uint32_t color)
    {
        constexpr int alphaBits = layout.alpha.bits;
        if constexpr (alphaBits < 2 || alphaBits >= 8) {
            return color;
        } else {
            std::uint32_t shown = color;
            for (int shift = alphaBits; shift < 8; shift += alphaBits)
                shown |= (color >> shift) & (0xFF000000u >> shift) & 0xFF000000u;
            return shown;
        }
    }
};

// Calls `visit` with the ColorLayoutRow that reads values of `colorBits` and `colorKind`, or
// `none` without arguments when no layout does: the one place where a layout known at run time
// becomes one known at compile time, a chain of tests generated from the table.
template <std::size_t Index = 0, class Visitor, class None>
constexpr decltype(auto) VisitColorLayout(int colorBits, int colorKind, Visitor&& visit, None&& none)
{
    if constexpr (Index == colorLayoutCount) {
        return none();
    } else {
        if (ColorLayoutRow<Index>::Reads(colorBits, colorKind))
            return visit(ColorLayoutRow<Index>{});
        return VisitColorLayout<Index + 1>(colorBits, colorKind, visit, none);
    }
}

// The layout of values of `colorBits` and `colorKind`, or nullptr when no codec reads them.
constexpr const ColorLayout* FindColorLayout(int colorBits, int colorKind)
{
    return VisitColorLayout(
        colorBits, colorKind, [](auto row) -> const ColorLayout* { return &row.layout; },
        []() -> const ColorLayout* { return nullptr; });
}

// A layout's name ("RGB565"), or nullptr when no codec reads such values.
constexpr const char* ColorLayoutName(int colorBits, int colorKind)
{
    const ColorLayout* layout = FindColorLayout(colorBits, colorKind);
    return layout != nullptr ? layout->name : nullptr;
}

constexpr bool ColorLayoutHasAlpha(int colorBits, int colorKind)
{
    const ColorLayout* layout = FindColorLayout(colorBits, colorKind);
    return layout != nullptr && layout->HasAlpha();
}
