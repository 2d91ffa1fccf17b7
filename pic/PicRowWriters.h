// The writers that lay a packet's pixels into a decoded row, built for speed: block copies and
// fixed-size stores instead of byte-by-byte loops. The decoder decides which pixels go where;
// these only put them there.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The patterns below are built in registers in memory order, which is that of a little-endian
// machine; every build (x86 natively and under MinGW) is one.
static_assert(std::endian::native == std::endian::little);

// Where a channel's values land in a row: red, green and blue fill the triplets at its start
// (pixel x at 3x, 3x + 1, 3x + 2), alpha the width bytes after them (pixel x at 3 x width + x).
struct ChannelPlace {
    std::size_t offset = 0;
    std::size_t step = 0;
};

// The places of one packet's channels, in the order their values come.
struct ChannelPlaces {
    int count = 0;
    ChannelPlace places[4];
};

// Writes a section's pixels into the row, value by value through the channels' places: any
// grouping of channels.
class ChannelByChannelWriter {
public:
    ChannelByChannelWriter(const ChannelPlaces& channels, std::uint8_t* row) : channels(channels), row(row) { }

    // Pixels x to x + count - 1 of the row from `count` stored pixels.
    void Put(std::size_t x, const std::uint8_t* values, std::size_t count, std::size_t) const
    {
        for (std::size_t end = x + count; x < end; ++x) {
            for (int c = 0; c < channels.count; ++c)
                row[channels.places[c].offset + channels.places[c].step * x] = *values++;
        }
    }

    // Pixels x to x + count - 1 of the row, all the one stored pixel `value`.
    void Repeat(std::size_t x, const std::uint8_t* value, std::size_t count) const
    {
        for (std::size_t end = x + count; x < end; ++x) {
            for (int c = 0; c < channels.count; ++c)
                row[channels.places[c].offset + channels.places[c].step * x] = value[c];
        }
    }

private:
    const ChannelPlaces& channels;
    std::uint8_t* row;
};

// Copies a literal run, at most a few hundred bytes: 16-byte moves, the last one overlapping
// the one before instead of reaching past the end. At these sizes that is far cheaper than a
// call, or than the string instruction a compiler picks for a short copy of unknown size.
inline void CopyShort(std::uint8_t* to, const std::uint8_t* from, std::size_t size)
{
    if (size >= 16) {
        for (std::size_t i = 0; i + 16 < size; i += 16)
            std::memcpy(to + i, from + i, 16);
        std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// Bytes a run may write past its end into the part of its section's span that later runs of
// the section fill: every short run then becomes a copy or fill of this fixed size, without
// branching on its length.
constexpr std::size_t RunSlack = 48;

// Writes a packed section (colour triplets or alpha bytes, stored in the row as in the file):
// stored pixels are block copies, repeated ones fills of a `Channels`-byte pattern.
template <std::size_t Channels>
class BlockWriter {
public:
    // `spanEnd`, the end of the section's bytes in the row, lets short runs write up to RunSlack
    // bytes past their end where the span has that much room left; null forbids it.
    BlockWriter(std::uint8_t* out, const std::uint8_t* spanEnd) : out(out), spanEnd(spanEnd) { }

    // `readable`: the bytes that may be read from `values` on, the run's and any after it.
    void Put(std::size_t x, const std::uint8_t* values, std::size_t count, std::size_t readable) const
    {
        std::uint8_t* at = out + x * Channels;
        const std::size_t size = count * Channels;
        if (size <= RunSlack && readable >= RunSlack && HasSlack(at)) {
            std::memcpy(at, values, RunSlack);
        } else if (count <= 128) {
            // Literal runs hold at most 128 pixels; whole stored lines go to the library's copy.
            CopyShort(at, values, size);
        } else {
            std::memcpy(at, values, size);
        }
    }

    void Repeat(std::size_t x, const std::uint8_t* value, std::size_t count) const
    {
        std::uint8_t* at = out + x * Channels;
        if (count * Channels <= RunSlack && HasSlack(at)) {
            FillSlack(at, value);
        } else if constexpr (Channels == 1) {
            std::memset(at, value[0], count);
        } else {
            RepeatTriplet(at, value, count);
        }
    }

private:
    bool HasSlack(const std::uint8_t* at) const
    {
        return spanEnd != nullptr && static_cast<std::size_t>(spanEnd - at) >= RunSlack;
    }

    // RunSlack bytes of the pixel `value` repeated, from 8-byte words built in registers.
    static void FillSlack(std::uint8_t* at, const std::uint8_t* value)
    {
        static_assert(RunSlack % 24 == 0, "whole periods of the 3-byte and 8-byte patterns");
        if constexpr (Channels == 1) {
            const std::uint64_t word = value[0] * std::uint64_t{0x0101010101010101};
            for (std::size_t i = 0; i < RunSlack; i += 8)
                std::memcpy(at + i, &word, 8);
        } else {
            // Bytes r g b r g b r g, then b r g b r g b r, then g b r g b r g b: each word is the
            // one before moved up a byte, with the byte that precedes it put in front.
            const std::uint64_t triplet = value[0] | value[1] << 8 | value[2] << 16;
            const std::uint64_t words[3] = {
                triplet | triplet << 24 | triplet << 48,
                (triplet | triplet << 24 | triplet << 48) << 8 | value[2],
                ((triplet | triplet << 24 | triplet << 48) << 8 | value[2]) << 8 | value[1],
            };
            for (std::size_t i = 0; i < RunSlack / 8; ++i)
                std::memcpy(at + 8 * i, &words[i % 3], 8);
        }
    }

    // The first pixels as 4-byte stores of the triplet and the next pixel's first byte, each
    // overwriting the byte the one before put ahead; a longer run then doubles the part already
    // written (a whole number of pixels), so thousands of pixels take a handful of copies.
    static void RepeatTriplet(std::uint8_t* at, const std::uint8_t* value, std::size_t count)
    {
        static_assert(Channels == 3);
        if (count == 0)
            return;
        constexpr std::size_t OneByOne = 16;
        const std::size_t first = std::min(count, OneByOne);
        // The bytes value[0], value[1], value[2], value[0] in memory order, built in a register.
        const std::uint32_t red = value[0];
        const std::uint32_t pattern = red | std::uint32_t{value[1]} << 8 | std::uint32_t{value[2]} << 16 | red << 24;
        for (std::size_t i = 0; i + 1 < first; ++i)
            std::memcpy(at + 3 * i, &pattern, 4);
        at[3 * (first - 1)] = value[0];
        at[3 * (first - 1) + 1] = value[1];
        at[3 * (first - 1) + 2] = value[2];
        const std::size_t total = count * 3;
        for (std::size_t filled = first * 3; filled < total;) {
            const std::size_t copied = std::min(filled, total - filled);
            std::memcpy(at + filled, at, copied);
            filled += copied;
        }
    }

    std::uint8_t* out;
    const std::uint8_t* spanEnd;
};
