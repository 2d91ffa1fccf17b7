// A second reading of a PIC file, straight from its bytes one value at a time: no block
// copies, no packed fast paths. It answers what PicImage must hold after Load, so the
// targets can check the decoder's every byte, not only that it stays in its buffers.
#pragma once

#include "image/ByteOrder.h"
#include "pic/PicDecoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PicReference {
public:
    PicReference(const std::uint8_t* data, std::size_t size) : data(data), size(size) { Read(); }

    bool Loads() const { return loads; }
    int Width() const { return width; }
    int Height() const { return height; }
    bool Alpha() const { return alpha; }
    std::int64_t PixelBytes() const { return 4 * static_cast<std::int64_t>(width) * height; }

    // The colour GetPixel must answer, 0xAARRGGBB.
    std::uint32_t Color(int x, int y) const
    {
        const std::uint8_t* rgba = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return static_cast<std::uint32_t>(rgba[3]) << 24 | rgba[0] << 16 | rgba[1] << 8 | rgba[2];
    }

    // A few kilobytes may announce a picture buffer of tens of megabytes, which Load rightly
    // fills (with zeros past the data); that only costs the fuzzer time, so the targets skip
    // such inputs. Pictures too large for their file are refused at once and stay in.
    static bool TooLargeToFuzz(const std::uint8_t* data, std::size_t size)
    {
        int width = 0;
        int height = 0;
        return AnnouncedSize(data, size, width, height) && FitsFile(width, height, size) &&
               4 * static_cast<std::int64_t>(width) * height > (1 << 22);
    }

    // The header's size, read without the rest: what Load would allocate for.
    static bool AnnouncedSize(const std::uint8_t* data, std::size_t size, int& width, int& height)
    {
        if (size < 96)
            return false;
        width = LoadU16Be(data + 92);
        height = LoadU16Be(data + 94);
        return true;
    }

private:
    // The rule Load applies to pictures far larger than their file could hold.
    static bool FitsFile(int width, int height, std::size_t size)
    {
        PicHeader header;
        header.width = width;
        header.height = height;
        return PicFileCanHoldPicture(header, static_cast<std::int64_t>(size));
    }

    struct Packet {
        bool mixed;
        int channels[4];  // 0 red, 1 green, 2 blue, 3 alpha, in the order the values come
        int count;
    };

    bool Byte(std::uint8_t& value)
    {
        if (position >= size)
            return false;
        value = data[position++];
        return true;
    }

    void Read()
    {
        if (!AnnouncedSize(data, size, width, height) || size < 104)
            return;
        position = 104;
        std::vector<Packet> packets;
        for (std::uint8_t chained = 1; chained != 0;) {
            std::uint8_t channelSize = 0;
            std::uint8_t compression = 0;
            std::uint8_t mask = 0;
            if (packets.size() == 8 || !Byte(chained) || !Byte(channelSize) || !Byte(compression) || !Byte(mask))
                return;
            Packet packet{(compression & 2) != 0, {}, 0};
            for (int c = 0; c < 4; ++c) {
                if ((mask & (0x80 >> c)) != 0)
                    packet.channels[packet.count++] = c;
            }
            if (packet.count == 0)
                return;
            alpha = alpha || (mask & 0x10) != 0;
            packets.push_back(packet);
        }
        if (PixelBytes() > 0x7FFFFFFF || !FitsFile(width, height, size))
            return;
        loads = true;
        pixels.assign(static_cast<std::size_t>(PixelBytes()), 0);
        for (int y = 0; y < height; ++y) {
            for (const Packet& packet : packets) {
                if (!(packet.mixed ? Mixed(packet, y) : Stored(packet, y)))
                    return;  // the data ended: the rest stays 0
            }
        }
    }

    // One pixel's values, or false when the file holds fewer.
    bool Values(const Packet& packet, std::uint8_t (&values)[4])
    {
        if (size - position < static_cast<std::size_t>(packet.count))
            return false;
        for (int c = 0; c < packet.count && c < 4; ++c)
            values[c] = data[position++];
        return true;
    }

    void Put(const Packet& packet, int x, int y, const std::uint8_t (&values)[4])
    {
        for (int c = 0; c < packet.count; ++c)
            pixels[(static_cast<std::size_t>(y) * width + x) * 4 + packet.channels[c]] = values[c];
    }

    bool Stored(const Packet& packet, int y)
    {
        std::uint8_t values[4];
        for (int x = 0; x < width; ++x) {
            if (!Values(packet, values))
                return false;
            Put(packet, x, y, values);
        }
        return true;
    }

    // Runs past the line's end are cut there but consume what their count says.
    bool Mixed(const Packet& packet, int y)
    {
        std::uint8_t values[4];
        for (long x = 0; x < width;) {
            std::uint8_t count = 0;
            if (!Byte(count))
                return false;
            if (count < 128) {
                for (int i = 0; i <= count; ++i, ++x) {
                    if (!Values(packet, values))
                        return false;
                    if (x < width)
                        Put(packet, static_cast<int>(x), y, values);
                }
                continue;
            }
            long length = count - 127;
            if (count == 128) {
                std::uint8_t high = 0;
                std::uint8_t low = 0;
                if (!Byte(high) || !Byte(low))
                    return false;
                length = high << 8 | low;
            }
            if (!Values(packet, values))
                return false;
            for (long i = 0; i < length; ++i, ++x) {
                if (x < width)
                    Put(packet, static_cast<int>(x), y, values);
            }
        }
        return true;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    bool loads = false;
    bool alpha = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // red, green, blue, alpha per pixel
};
