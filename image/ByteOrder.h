// Little- and big-endian loads and stores of the fields of files and bitmaps, byte by byte, so
// that they mean the same on every machine. ZIT headers and colour values, bitmap headers and
// BMP files are little-endian; PIC headers are big-endian.
#pragma once

#include <cstdint>

// The little-endian value of two bytes at `at`.
constexpr std::uint32_t LoadPairLe(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// The little-endian value of `count` bytes (1 to 4; 0 for any other count) at `at`. Written
// out in pairs, a shape that compilers turn into one load of 2 or 4 bytes (a loop over the
// bytes they leave as single-byte loads): the ZIT export reads every pixel through here.
constexpr std::uint32_t LoadLe(const std::uint8_t* at, int count)
{
    switch (count) {
    case 1: return at[0];
    case 2: return LoadPairLe(at);
    case 3: return LoadPairLe(at) | std::uint32_t{at[2]} << 16;
    case 4: return LoadPairLe(at) | LoadPairLe(at + 2) << 16;
    default: return 0;
    }
}

// Stores the low `count` bytes (1 to 4) of `value` at `at`, least significant first.
constexpr void StoreLe(std::uint8_t* at, int count, std::uint32_t value)
{
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::uint16_t LoadU16Le(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(LoadLe(at, 2));
}

constexpr std::uint32_t LoadU32Le(const std::uint8_t* at)
{
    return LoadLe(at, 4);
}

constexpr void StoreU16Le(std::uint8_t* at, std::uint16_t value)
{
    StoreLe(at, 2, value);
}

constexpr void StoreU32Le(std::uint8_t* at, std::uint32_t value)
{
    StoreLe(at, 4, value);
}

// The big-endian value of `count` bytes (1 to 4) at `at`.
constexpr std::uint32_t LoadBe(const std::uint8_t* at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | at[i];
    return value;
}

constexpr void StoreBe(std::uint8_t* at, int count, std::uint32_t value)
{
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

constexpr std::uint16_t LoadU16Be(const std::uint8_t* at)
{
    return static_cast<std::uint16_t>(LoadBe(at, 2));
}

constexpr std::uint32_t LoadU32Be(const std::uint8_t* at)
{
    return LoadBe(at, 4);
}

// `value` with its four bytes in the opposite order: std::byteswap is C++23, and every compiler
// the project is built with (GCC, clang, MinGW's GCC) has the builtin. Written as shifts
// instead, GCC merges the swap into the loads around it and gives up the one instruction.
constexpr std::uint32_t SwapBytes32(std::uint32_t value)
{
    return __builtin_bswap32(value);
}
