// Softimage PIC files: the 104-byte big-endian header, the channel-packet list and the scan
// lines, decoded into rows of red, green, blue triplets followed by the row's alpha bytes.
#pragma once

#include "image/ByteReader.h"

#include <cstddef>
#include <cstdint>

constexpr int PicHeaderBytes = 104;
// Four channels can be spread over at most four packets; room for twice that keeps odd but
// harmless files (a channel sent twice) readable while a runaway chain is still refused.
constexpr int PicMaxPackets = 8;

constexpr std::uint8_t PicRed = 0x80;
constexpr std::uint8_t PicGreen = 0x40;
constexpr std::uint8_t PicBlue = 0x20;
constexpr std::uint8_t PicAlpha = 0x10;
constexpr std::uint8_t PicChannels = 0xF0;  // the low four mask bits carry nothing

bool IsPicMagic(const std::uint8_t* firstBytes);

struct PicHeader {
    int width = 0;
    int height = 0;
};

// Takes the whole header; false when the bytes end before it does.
bool ReadPicHeader(ByteReader& reader, PicHeader& header);

struct PicPacket {
    std::uint8_t chained = 0;
    std::uint8_t channelSize = 0;  // every channel value is one byte, whatever this says
    std::uint8_t compression = 0;
    std::uint8_t mask = 0;
    int channelCount = 0;

    // Only bit 1 of the type counts: 0 and 1 are stored as they stand, 2 and 3 in mixed runs.
    bool MixedRunLength() const { return (compression & 2) != 0; }
};

struct PicPacketList {
    PicPacket packets[PicMaxPackets];
    int count = 0;

    bool CarriesAlpha() const;
};

// Reads descriptors up to the first unchained one. Refused (false): a list that the bytes
// cut short, one longer than PicMaxPackets, or a packet that carries no channel.
bool ReadPacketList(ByteReader& reader, PicPacketList& list);

// Whether a file of `fileBytes` bytes may be loaded as the picture its header announces.
bool PicFileCanHoldPicture(const PicHeader& header, std::int64_t fileBytes);

// width x height x 4, when that (and so the 24-bit bitmap made from it) fits a signed 32-bit size.
bool PicPixelBytes(int width, int height, std::int32_t& bytes);

// What a PIC file is, as far as its header and packet list tell.
struct PicLayout {
    PicHeader header;
    PicPacketList packets;
    std::int32_t pixelBytes = 0;  // the decoded picture's buffer

    // Where the scan lines begin: right after the last descriptor.
    std::size_t ScanLinesAt() const { return PicHeaderBytes + 4 * static_cast<std::size_t>(packets.count); }

    // Depth follows the alpha channel, wherever a packet carries it.
    int ColorKind() const { return packets.CarriesAlpha() ? 8 : 0; }
    int PixelBits() const { return packets.CarriesAlpha() ? 32 : 24; }
};

// The most bytes the header and the packet list can take: a list reaching further is refused.
constexpr int PicLayoutMostBytes = PicHeaderBytes + 4 * PicMaxPackets;

// Reads the header and packet list from `bytes`, the file's first bytes (all of them, or at
// least its first PicLayoutMostBytes), and says whether a file of `fileBytes` bytes loads as
// that picture: the one decision of Load and GetPictureInfo alike. The scan lines have no say
// in it: the decoder takes whatever they hold, and what they lack is 0.
bool ReadPicLayout(const std::uint8_t* bytes, std::size_t size, std::int64_t fileBytes, PicLayout& layout);

// Decodes the scan lines (the `size` bytes at `scanLines`, just past the packet list) of a
// picture of `packets` into `destination`, which holds width x height x 4 bytes. Every
// destination byte is written: channels that no packet carries, and whatever lies beyond
// scan-line data that end early, become 0. Reads stay within the `size` bytes.
// A destination that already holds only zeros (a fresh AllocBlock) may say so: the bytes that
// would become 0 are then left as they are, and the pages that nothing else writes (the alpha
// bytes of a file without alpha) are never touched.
void DecodePackets(std::uint8_t* destination, const PicPacketList& packets, const std::uint8_t* scanLines,
                   std::size_t size, int width, int height, bool destinationZeroed = false);
