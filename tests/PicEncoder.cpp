/*
 * Writes Softimage PIC byte streams for the tests. EncodePic starts from PicHeaderFor's 104-byte
 * header and lists one 4-byte packet per PicPacketSpec, marking every packet but the last as
 * chained. It then writes the scan lines top to bottom, each as one section per packet in list
 * order. A section holds the packet's channels for every pixel, either stored as they are or
 * passed through AppendMixedRuns.
 */
#include "PicEncoder.h"

#include "image/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

void AppendBe16Bytes(Bytes& bytes, unsigned value)
{
    bytes.resize(bytes.size() + 2);
    StoreBe(bytes.data() + bytes.size() - 2, 2, value);
}

// The channel values of one scan line for one packet, in mask-bit order.
Bytes SectionValues(const PicPicture& picture, int y, std::uint8_t mask)
{
    Bytes values;
    for (int x = 0; x < picture.width; ++x) {
        const std::uint8_t* pixel = picture.At(x, y);
        // Mask bit 0x80 >> c selects channel c. For two pixels, mask 0xE0 yields r0 g0 b0 r1 g1
        // b1, and mask 0x10 yields only the alpha of each.
        for (int c = 0; c < 4; ++c) {
            if ((mask & (0x80 >> c)) != 0)
                values.push_back(pixel[c]);
        }
    }
    return values;
}

// Counts only the four high mask bits, the same ones SectionValues reads: 0xE0 gives 3 and 0x10
// gives 1.
int ChannelsIn(std::uint8_t mask)
{
    int count = 0;
    for (int c = 0; c < 4; ++c)
        count += (mask & (0x80 >> c)) != 0 ? 1 : 0;
    return count;
}

}  // namespace

PicPicture::PicPicture(int width, int height)
    : width(width), height(height), rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
{
}

std::uint8_t* PicPicture::At(int x, int y)
{
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

const std::uint8_t* PicPicture::At(int x, int y) const
{
    return const_cast<PicPicture*>(this)->At(x, y);
}

PicPicture PatternPicture(int width, int height, std::uint32_t seed)
{
    PicPicture picture(width, height);
    std::uint32_t state = seed * 2654435761u + 1;
    // Each call advances the state by a multiply and an add, then returns a value below limit
    // taken from the bits above the lowest eight.
    const auto next = [&state](std::uint32_t limit) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % limit;
    };
    // Channels 0 to 2 (colour) change together, channel 3 (alpha) by itself.
    for (const auto& [first, last] : {std::pair{0, 3}, std::pair{3, 4}}) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width;) {
                const std::uint32_t kind = next(3);
                // Kind 0 is a noise run of 1 to 40 pixels, kind 1 a flat run of 2 to 128, and kind
                // 2 a flat run of 129 to 428.
                const int length = static_cast<int>(kind == 0 ? 1 + next(40) : kind == 1 ? 2 + next(127) : 129 + next(300));
                std::uint8_t value[4];
                for (auto& v : value)
                    v = static_cast<std::uint8_t>(next(256));
                // A run is cut at the row's end. Because x advances here, the next run starts
                // where this one stopped.
                for (int end = std::min(width, x + length); x < end; ++x) {
                    for (int c = first; c < last; ++c)
                        picture.At(x, y)[c] = kind == 0 ? static_cast<std::uint8_t>(next(256)) : value[c];
                }
            }
        }
    }
    return picture;
}

Bytes PicHeaderFor(int width, int height)
{
    Bytes bytes(104, 0);
    StoreBe(bytes.data(), 4, 0x5380F634);
    StoreBe(bytes.data() + 4, 4, 0x406D70A4);  // 3.71 as a big-endian float
    const char comment[] = "made by the tests";
    // The comment is copied without its terminating zero, and the rest of its field keeps the
    // initial zero fill.
    std::memcpy(bytes.data() + 8, comment, sizeof comment - 1);
    std::memcpy(bytes.data() + 88, "PICT", 4);
    StoreBe(bytes.data() + 92, 2, static_cast<std::uint32_t>(width));
    StoreBe(bytes.data() + 94, 2, static_cast<std::uint32_t>(height));
    StoreBe(bytes.data() + 96, 4, 0x3F800000);  // 1.0
    bytes[101] = 3;  // both fields: a full frame
    return bytes;
}

void AppendPicPacket(Bytes& bytes, std::uint8_t chained, std::uint8_t channelSize, std::uint8_t compression,
                     std::uint8_t mask)
{
    bytes.insert(bytes.end(), {chained, channelSize, compression, mask});
}

void AppendMixedRuns(Bytes& bytes, const std::uint8_t* values, int count, int channelCount)
{
    const auto size = static_cast<std::size_t>(channelCount);
    const auto same = [&](int a, int b) { return std::memcmp(values + a * size, values + b * size, size) == 0; };
    int x = 0;
    while (x < count) {
        int repeat = 1;
        while (x + repeat < count && repeat < 65535 && same(x, x + repeat))
            ++repeat;
        if (repeat >= 2) {
            // Two to 128 equal pixels take one count byte of repeat + 127, so 5 pixels give 132.
            // Longer runs take 128 followed by the 16-bit count, and one pixel's value follows
            // either form.
            if (repeat <= 128) {
                bytes.push_back(static_cast<std::uint8_t>(repeat + 127));
            } else {
                bytes.push_back(128);
                AppendBe16Bytes(bytes, static_cast<unsigned>(repeat));
            }
            bytes.insert(bytes.end(), values + x * size, values + (x + 1) * size);
            x += repeat;
            continue;
        }
        // A literal run ends where two equal pixels begin, or after 128 pixels.
        int literal = 1;
        // For pixels A B C C the literal stops after A B because the pair C C begins there. The
        // output is 1, A, B, then 129, C.
        while (x + literal < count && literal < 128 && !(x + literal + 1 < count && same(x + literal, x + literal + 1)))
            ++literal;
        bytes.push_back(static_cast<std::uint8_t>(literal - 1));
        bytes.insert(bytes.end(), values + x * size, values + (x + literal) * size);
        x += literal;
    }
}

Bytes EncodePic(const PicPicture& picture, const std::vector<PicPacketSpec>& packets)
{
    Bytes bytes = PicHeaderFor(picture.width, picture.height);
    for (std::size_t p = 0; p < packets.size(); ++p)
        AppendPicPacket(bytes, p + 1 < packets.size() ? 1 : 0, 8, packets[p].compression, packets[p].mask);
    for (int y = 0; y < picture.height; ++y) {
        for (const PicPacketSpec& packet : packets) {
            const Bytes values = SectionValues(picture, y, packet.mask);
            // Bit 1 of the compression byte selects mixed runs over the row's full width.
            if ((packet.compression & 2) != 0)
                AppendMixedRuns(bytes, values.data(), picture.width, ChannelsIn(packet.mask));
            else
                bytes.insert(bytes.end(), values.begin(), values.end());
        }
    }
    return bytes;
}

Bytes EncodePic(const PicPicture& picture, std::uint8_t compression, bool alpha)
{
    std::vector<PicPacketSpec> packets = {{0xE0, compression}};
    if (alpha)
        packets.push_back({0x10, compression});
    return EncodePic(picture, packets);
}
