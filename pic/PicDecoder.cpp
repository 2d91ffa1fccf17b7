#include "pic/PicDecoder.h"

#include "image/PictureLimit.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

// Where a channel's values land in a row: red, green and blue fill the triplets at its start
// (pixel x at 3x, 3x + 1, 3x + 2), alpha the width bytes after them (pixel x at 3 x width + x).
struct ChannelPlace {
    std::size_t offset = 0;
    std::size_t step = 0;
};

// How one packet's section of a scan line is laid into the row.
struct Section {
    int channelCount = 0;
    bool mixed = false;
    ChannelPlace places[4];
    // The triplets (0xE0) and the alpha bytes (0x10) are packed in the row as they are in the
    // file, so their pixels go in as block copies; other groupings are placed value by value.
    bool packed = false;
    std::size_t packedStart = 0;
};

Section MakeSection(const PicPacket& packet, std::size_t width)
{
    const std::uint8_t channels[4] = {PicRed, PicGreen, PicBlue, PicAlpha};
    const ChannelPlace places[4] = {{0, 3}, {1, 3}, {2, 3}, {3 * width, 1}};
    Section section;
    section.mixed = packet.MixedRunLength();
    // Values come in mask-bit order, red first, alpha last.
    for (int c = 0; c < 4; ++c) {
        if ((packet.mask & channels[c]) != 0)
            section.places[section.channelCount++] = places[c];
    }
    const std::uint8_t channelMask = packet.mask & PicChannels;
    section.packed = channelMask == (PicRed | PicGreen | PicBlue) || channelMask == PicAlpha;
    section.packedStart = section.places[0].offset;
    return section;
}

// Writes a section's pixels into the row, value by value through the section's places: any
// grouping of channels.
class PlacedWriter {
public:
    PlacedWriter(const Section& section, std::uint8_t* row) : section(section), row(row) {}

    // Pixels x to x + count - 1 of the row from `count` stored pixels.
    void Put(std::size_t x, const std::uint8_t* values, std::size_t count, std::size_t) const
    {
        for (std::size_t end = x + count; x < end; ++x) {
            for (int c = 0; c < section.channelCount; ++c)
                row[section.places[c].offset + section.places[c].step * x] = *values++;
        }
    }

    // Pixels x to x + count - 1 of the row, all the one stored pixel `value`.
    void Repeat(std::size_t x, const std::uint8_t* value, std::size_t count) const
    {
        for (std::size_t end = x + count; x < end; ++x) {
            for (int c = 0; c < section.channelCount; ++c)
                row[section.places[c].offset + section.places[c].step * x] = value[c];
        }
    }

private:
    const Section& section;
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
class PackedWriter {
public:
    // `spanEnd`, the end of the section's bytes in the row, lets short runs write up to RunSlack
    // bytes past their end where the span has that much room left; null forbids it.
    PackedWriter(std::uint8_t* out, const std::uint8_t* spanEnd) : out(out), spanEnd(spanEnd) {}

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
        if constexpr (std::endian::native != std::endian::little) {
            for (std::size_t i = 0; i < RunSlack; ++i)
                at[i] = value[i % Channels];
        } else if constexpr (Channels == 1) {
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
        const std::uint32_t green = value[1];
        const std::uint32_t blue = value[2];
        const std::uint32_t pattern = std::endian::native == std::endian::little
                                          ? red | green << 8 | blue << 16 | red << 24
                                          : red << 24 | green << 16 | blue << 8 | red;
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

// Pixels of a section written; not complete when the input ended first.
struct SectionResult {
    std::size_t filled = 0;
    bool complete = false;
};

template <class Writer>
SectionResult DecodeStored(const Writer& writer, std::size_t channelCount, ByteReader& input, std::size_t width)
{
    const std::size_t readable = input.Remaining();
    const std::size_t there = std::min(width, readable / channelCount);
    const std::uint8_t* values = nullptr;
    if (there > 0 && input.Take(there * channelCount, values))
        writer.Put(0, values, there, readable);
    return {there, there == width};
}

// A run that reaches past the end of the line is cut at the line's end, but consumes the
// input as its count says, so the next section starts where the file puts it.
template <class Writer>
SectionResult DecodeMixed(const Writer& writer, std::size_t channelCount, ByteReader& input, std::size_t width)
{
    std::size_t x = 0;  // pixels the runs cover; the last run may carry it past the width
    while (x < width) {
        const std::uint8_t count = input.ReadU8();
        if (input.Overrun())
            return {x, false};
        const std::uint8_t* values = nullptr;
        if (count < 128) {
            const std::size_t length = count + 1u;
            const std::size_t kept = std::min(length, width - x);
            if (!input.Take(length * channelCount, values)) {
                // The file ends inside the run: keep the whole pixels it still holds.
                const std::size_t readable = input.Remaining();
                const std::size_t there = std::min(kept, readable / channelCount);
                if (there > 0 && input.Take(there * channelCount, values))
                    writer.Put(x, values, there, readable);
                return {x + there, false};
            }
            writer.Put(x, values, kept, length * channelCount + input.Remaining());
            x += length;
        } else {
            // 128 announces a 16-bit length, which may be 0: the value is consumed, nothing written.
            const std::size_t length = count == 128 ? input.ReadU16Be() : count - 127u;
            if (!input.Take(channelCount, values))
                return {x, false};
            writer.Repeat(x, values, std::min(length, width - x));
            x += length;
        }
    }
    return {width, true};
}

template <class Writer>
SectionResult DecodeSectionWith(const Writer& writer, const Section& section, ByteReader& input, std::size_t width)
{
    const auto channelCount = static_cast<std::size_t>(section.channelCount);
    return section.mixed ? DecodeMixed(writer, channelCount, input, width)
                         : DecodeStored(writer, channelCount, input, width);
}

// One packet's section of a scan line into the row, through the writer made for its grouping.
// In rows filled in order, runs may write past their end (see RunSlack): what they write
// there is either written again by the runs that follow, or cleared when the input ends first.
SectionResult DecodeSection(const Section& section, ByteReader& input, std::uint8_t* row, std::size_t width,
                            bool inOrder)
{
    if (section.packed) {
        const auto channelCount = static_cast<std::size_t>(section.channelCount);
        std::uint8_t* out = row + section.packedStart;
        const std::uint8_t* spanEnd = inOrder ? out + width * channelCount : nullptr;
        return channelCount == 1 ? DecodeSectionWith(PackedWriter<1>(out, spanEnd), section, input, width)
                                 : DecodeSectionWith(PackedWriter<3>(out, spanEnd), section, input, width);
    }
    return DecodeSectionWith(PlacedWriter(section, row), section, input, width);
}

// A colour packet (0xE0), then optionally an alpha packet (0x10): the usual files, whose
// sections fill each row once, front to back.
bool FillsRowsInOrder(const PicPacketList& list)
{
    const auto channels = [&](int i) { return list.packets[i].mask & PicChannels; };
    const int colour = PicRed | PicGreen | PicBlue;
    return (list.count == 1 && channels(0) == colour) ||
           (list.count == 2 && channels(0) == colour && channels(1) == PicAlpha);
}

int ChannelCount(std::uint8_t mask)
{
    int count = 0;
    for (const std::uint8_t channel : {PicRed, PicGreen, PicBlue, PicAlpha})
        count += (mask & channel) != 0 ? 1 : 0;
    return count;
}

}  // namespace

bool IsPicMagic(const std::uint8_t* firstBytes)
{
    return firstBytes[0] == 0x53 && firstBytes[1] == 0x80 && firstBytes[2] == 0xF6 && firstBytes[3] == 0x34;
}

bool ReadPicHeader(ByteReader& reader, PicHeader& header)
{
    const std::uint8_t* bytes = nullptr;
    if (!reader.Take(PicHeaderBytes, bytes))
        return false;
    header.width = bytes[92] << 8 | bytes[93];
    header.height = bytes[94] << 8 | bytes[95];
    return true;
}

bool PicPacketList::CarriesAlpha() const
{
    for (int i = 0; i < count; ++i) {
        if ((packets[i].mask & PicAlpha) != 0)
            return true;
    }
    return false;
}

bool ReadPacketList(ByteReader& reader, PicPacketList& list)
{
    list.count = 0;
    bool chained = true;
    while (chained) {
        const std::uint8_t* bytes = nullptr;
        if (list.count == PicMaxPackets || !reader.Take(4, bytes))
            return false;
        PicPacket& packet = list.packets[list.count++];
        packet.chained = bytes[0];
        packet.channelSize = bytes[1];
        packet.compression = bytes[2];
        packet.mask = bytes[3];
        packet.channelCount = ChannelCount(packet.mask);
        // A packet without a channel would make every run of it consume nothing for ever.
        if (packet.channelCount == 0)
            return false;
        chained = packet.chained != 0;
    }
    return true;
}

// Run-length packets can stand for very many pixels a byte (a 3-byte long run, 65535), so
// the bound is what a picture may cost rather than what its bytes could encode: the export
// takes about 7 bytes a pixel (4 decoded, 3 in the bitmap), and a file of 4 KiB must never cost
// more than 64 MiB. 2048 pixels for each byte after the header gives 3992 x 2048 x 7, about
// 57 MB. A flat picture spends one 6-byte run a row (10 with alpha), so only one of a single
// colour more than 12288 pixels wide (20480 with alpha) reaches the bound; a flat 4096 x 4096
// one has about 410 pixels a byte.
constexpr std::uint64_t PicMostPixelsPerByte = 2048;

bool PicFileCanHoldPicture(const PicHeader& header, std::int64_t fileBytes)
{
    const std::int64_t scanLineBytes = std::max<std::int64_t>(fileBytes - PicHeaderBytes, 0);
    const std::uint64_t pixels = static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height);
    return PictureFitsFile(pixels, static_cast<std::uint64_t>(scanLineBytes) * PicMostPixelsPerByte);
}

bool PicPixelBytes(int width, int height, std::int32_t& bytes)
{
    if (width < 0 || height < 0)
        return false;
    // 65535 x 65535 x 4 exceeds INT32_MAX. A bitmap row (3 x width raised to a multiple of 4)
    // is never longer than 4 x width, so the bitmap fits whenever this buffer does.
    const std::uint64_t size = std::uint64_t{4} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (size > INT32_MAX)
        return false;
    bytes = static_cast<std::int32_t>(size);
    return true;
}

int DecodePackets(std::uint8_t* destination, const std::uint8_t* source, std::size_t sourceSize, int width,
                  int height, bool destinationZeroed)
{
    ByteReader input(source, sourceSize);
    PicPacketList list;
    if (width < 0 || height < 0 || !ReadPacketList(input, list))
        return -1;
    const auto columns = static_cast<std::size_t>(width);
    const std::size_t rowBytes = 4 * columns;
    std::uint8_t* const end = destination + rowBytes * static_cast<std::size_t>(height);
    Section sections[PicMaxPackets];
    for (int p = 0; p < list.count; ++p)
        sections[p] = MakeSection(list.packets[p], columns);

    // Other groupings may leave channels, or whole parts of a row, unwritten: clear it all first.
    const bool inOrder = FillsRowsInOrder(list);
    if (!destinationZeroed && !inOrder && end != destination)
        std::memset(destination, 0, static_cast<std::size_t>(end - destination));

    for (std::uint8_t* row = destination; row != end; row += rowBytes) {
        for (int p = 0; p < list.count; ++p) {
            const Section& section = sections[p];
            const SectionResult result = DecodeSection(section, input, row, columns, inOrder);
            if (!result.complete) {
                // Scan lines that end early: the picture keeps what arrived, the rest is 0. In a
                // zeroed destination only the bytes the last runs wrote past their end are not.
                if (inOrder) {
                    std::uint8_t* const next =
                        row + section.packedStart + result.filled * static_cast<std::size_t>(section.channelCount);
                    const auto rest = static_cast<std::size_t>(end - next);
                    std::memset(next, 0, destinationZeroed ? std::min(rest, RunSlack) : rest);
                }
                return list.count - 1;
            }
        }
        // A file without an alpha packet has alpha 0.
        if (inOrder && list.count == 1 && !destinationZeroed)
            std::memset(row + 3 * columns, 0, columns);
    }
    return list.count - 1;
}
