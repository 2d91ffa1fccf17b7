// The one way file bytes are read: every read is checked against what is left, so nothing a
// file says can move a read outside its buffer.
#pragma once

#include "image/ByteOrder.h"

#include <cstddef>
#include <cstdint>

class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) { }

    // 0 past the end, and the reader remembers the overrun.
    std::uint8_t ReadU8()
    {
        const std::uint8_t* at = nullptr;
        return Take(1, at) ? *at : 0;
    }

    // 0 when fewer than two bytes are left; what is left is then consumed.
    std::uint16_t ReadU16Be()
    {
        const std::uint8_t* at = nullptr;
        if (Take(2, at))
            return LoadU16Be(at);
        position = size;
        return 0;
    }

    // The next `count` bytes, or false (nothing consumed) when fewer are left.
    bool Take(std::size_t count, const std::uint8_t*& out)
    {
        if (count > size - position) {
            overrun = true;
            return false;
        }
        out = data + position;
        position += count;
        return true;
    }

    std::size_t Remaining() const { return size - position; }
    bool Overrun() const { return overrun; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    bool overrun = false;
};
