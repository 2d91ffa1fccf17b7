// A small Softimage PIC writer owned by the tests: it makes the fixtures and the sample
// files. Scan lines are written stored or in mixed runs (literal, short and long repeat runs).
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A picture to encode: 4 bytes per pixel (red, green, blue, alpha), rows top to bottom.
struct PicPicture {
    int width = 0;
    int height = 0;
    Bytes rgba;

    PicPicture() = default;
    PicPicture(int width, int height);
    std::uint8_t* At(int x, int y);
    const std::uint8_t* At(int x, int y) const;
};

// One channel packet: which channels (0x80 red, 0x40 green, 0x20 blue, 0x10 alpha) and the
// compression type byte (bit 1 set: mixed runs).
struct PicPacketSpec {
    std::uint8_t mask;
    std::uint8_t compression;
};

constexpr std::uint8_t PicStored = 0;
constexpr std::uint8_t PicMixed = 2;

// Pixels that call for every run kind: noise (literal runs), flat stretches of 2 to 128
// pixels (short repeat runs) and longer ones (long repeat runs). Alpha changes on its own
// schedule, so its runs fall elsewhere than the colour runs.
PicPicture PatternPicture(int width, int height, std::uint32_t seed);

// The 104-byte header: the magic, "PICT" at 88, the size at 92.
Bytes PicHeaderFor(int width, int height);
void AppendPicPacket(Bytes& bytes, std::uint8_t chained, std::uint8_t channelSize, std::uint8_t compression,
                     std::uint8_t mask);
// The values of `count` pixels, `channelCount` bytes each, as mixed runs: repeat runs for
// two or more equal pixels (short up to 128, long beyond), literal runs for the rest.
void AppendMixedRuns(Bytes& bytes, const std::uint8_t* values, int count, int channelCount);

// The whole file: header, packet list (chained in order), then every scan line.
Bytes EncodePic(const PicPicture& picture, const std::vector<PicPacketSpec>& packets);

// Colour packet, then optionally an alpha packet, both of one compression.
Bytes EncodePic(const PicPicture& picture, std::uint8_t compression, bool alpha);
