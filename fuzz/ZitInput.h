// The ZIT header of a fuzz input, as Load will read it: a short input leaves the rest zero.
#pragma once

#include "zit/ZitHeader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline ZitHeader InputZitHeader(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t bytes[ZitHeaderBytes] = {};
    if (size > 0)
        std::memcpy(bytes, data, std::min(size, sizeof bytes));
    return ZitHeader::Parse(bytes);
}

// Load would obtain a pixel block of more than `limit` bytes for this header, from a file of
// `fileBytes` bytes. Such a block is what the header announces (zeroed, and untouched past the
// file's bytes, so it costs no memory), but under AddressSanitizer mapping and poisoning it
// costs time and reaches no new code: the targets skip these. A texture too large for its file
// is refused before any block is taken, and stays in.
inline bool LoadAllocatesOver(const ZitHeader& header, std::size_t fileBytes, std::int64_t limit)
{
    const std::int64_t pixelBytes = header.PixelBlockSize();
    return pixelBytes > limit && pixelBytes <= INT32_MAX &&
           header.FileCanHoldPicture(static_cast<std::int64_t>(fileBytes));
}
