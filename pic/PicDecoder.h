// Softimage PIC files: the 104-byte big-endian header, the channel-packet list and the scan
// lines, decoded into rows of red, green, blue triplets followed by the row's alpha bytes.
#pragma once

#include "image/ByteReader.h"
#include "pic/PicRowWriters.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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
constexpr int PicLayoutMaxBytes = PicHeaderBytes + 4 * PicMaxPackets;

// Reads the header and packet list from `bytes`, the file's first bytes (all of them, or at
// least its first PicLayoutMaxBytes), and says whether they make a picture the plug-in can
// hold: a packet list read whole, a buffer that fits. Whether the file is large enough for the
// picture is PicFileCanHoldPicture's to say. The scan lines have no say in either: the decoder
// takes whatever they hold, and what they lack is 0.
bool ReadPicLayout(const std::uint8_t* bytes, std::size_t size, PicLayout& layout);
// The same from where `reader` stands; a reader that overran ran out of bytes before the list did.
bool ReadPicLayout(ByteReader& reader, PicLayout& layout);

// What decoding the picture costs the plug-in: its decoded buffer (4 bytes a pixel) and the
// bitmap it hands the host.
std::uint64_t PicPictureCost(const PicHeader& header);

// The most pixels a file of `fileBytes` bytes could stand for, by the bytes after its header.
std::uint64_t PicPixelsFileCanHold(std::int64_t fileBytes);

// Whether a file of `fileBytes` bytes may be loaded as the picture its header announces: the
// one decision of Load and GetPictureInfo alike, after ReadPicLayout.
bool PicFileCanHoldPicture(const PicHeader& header, std::int64_t fileBytes);

// Pixels of a section written; not complete when the input ended first.
struct PicSectionResult {
    std::size_t filled = 0;
    bool complete = false;
};

struct PicSection;

// Decodes one packet's section of a scan line into `row`, a row of `width` pixels, from pixel x
// on (see PicScanLineDecoder::DecodeRow for `final`); `inOrder` when the row's sections fill it
// front to back.
using PicSectionDecoder = PicSectionResult (*)(const PicSection& section, ByteReader& input, std::uint8_t* row,
                                               std::size_t width, bool inOrder, std::size_t x, bool final);

// How one packet's section of a scan line is laid into the row.
struct PicSection {
    // The section's compression and the writer of its grouping, chosen once for the picture:
    // each section of each row is then one call straight into its run loop.
    PicSectionDecoder decode = nullptr;
    bool mixed = false;
    ChannelPlaces channels;
    // The triplets (0xE0) and the alpha bytes (0x10) are packed in the row as they are in the
    // file, so their pixels go in as block copies; other groupings are placed value by value.
    bool packed = false;
    std::size_t packedStart = 0;
};

// Decodes the scan lines a row at a time from bytes that may arrive in pieces: between calls
// it keeps its place in the row (the packet whose section comes next, the pixel within it).
class PicScanLineDecoder {
public:
    PicScanLineDecoder() = default;
    PicScanLineDecoder(const PicPacketList& packets, int width);

    // A colour packet, then optionally an alpha packet: each row's sections fill it whole,
    // front to back. Rows of other groupings are to be cleared before their first section, as
    // channels that no packet carries, and parts a short file does not reach, are not written.
    bool FillsRowsInOrder() const { return inOrder; }

    // Goes on decoding the current row into `row` (width x 4 bytes) from `input`. True when
    // the row is complete: the next call starts the next row. False when the input ran out
    // first. Then a call that is not `final` has stopped before the first run whose bytes are
    // not all in, consuming none of them, and takes it up from the next input; a `final` one
    // (the file has ended) has kept the whole pixels of a literal run cut short. Stored
    // sections take as many whole pixels as are in, final or not. In rows filled in order,
    // the bytes from WrittenBytes() on may hold what runs wrote past their end.
    bool DecodeRow(std::uint8_t* row, ByteReader& input, bool final);

    // The bytes at the row's start that hold what the current row's input gave, in rows
    // filled in order.
    std::size_t WrittenBytes() const;

private:
    PicSection sections[PicMaxPackets];
    std::size_t columns = 0;
    int count = 0;
    bool inOrder = false;
    // The place: the section next decoded, and the pixel within it.
    int packet = 0;
    std::size_t x = 0;
};

// The colour 0xAARRGGBB of pixel x of a decoded row of `width` pixels (x < width).
inline std::uint32_t PicDecodedPixel(const std::uint8_t* row, std::size_t width, std::size_t x)
{
    const std::uint8_t* rgb = row + 3 * x;
    const std::uint32_t alpha = row[3 * width + x];
    // One load for the triplet: its fourth byte (the next red, or the row's first alpha byte
    // after the last triplet) lies inside the row and is dropped. Byte-reversed, red, green and
    // blue land in bits 16 to 23, 8 to 15 and 0 to 7. The byte-order header's big-endian loads
    // go byte by byte, which the compilers do not merge into this one load, and this runs once
    // a pixel of every picture.
    std::uint32_t stored;
    std::memcpy(&stored, rgb, 4);
    return alpha << 24 | SwapBytes32(stored) >> 8;
}

// One decoded row: every pixel of it lies in the picture; a row outside the picture has none.
class PicPixelRow {
public:
    PicPixelRow(const std::uint8_t* row, int width) : row(row), columns(static_cast<std::size_t>(width)) { }
    int InBounds() const { return static_cast<int>(columns); }
    std::uint32_t GetInBoundsPixel(int x) const { return PicDecodedPixel(row, columns, static_cast<std::size_t>(x)); }
    std::uint32_t GetPixel(int x) const { return x >= 0 && x < InBounds() ? GetInBoundsPixel(x) : 0; }

private:
    const std::uint8_t* row;
    std::size_t columns;
};

// Decodes the scan lines (the `size` bytes at `scanLines`, just past the packet list) of a
// picture of `packets` into `destination`, width x height x 4 bytes that hold only zeros (a
// fresh AllocBlock). Channels that no packet carries, and whatever lies beyond scan-line data
// that end early, stay 0: those bytes are left as they are, and the pages that nothing else
// writes (the alpha bytes of a file without alpha) are never touched. Reads stay within the
// `size` bytes.
void DecodePackets(std::uint8_t* destination, const PicPacketList& packets, const std::uint8_t* scanLines,
                   std::size_t size, int width, int height);
