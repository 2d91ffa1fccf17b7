#include "image/GatheredBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

bool GatheredBytes::Append(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return true;
    if (count > capacity - size) {
        // Doubling keeps a file fed in small chunks (a pipe's few bytes a read) from being copied
        // once a chunk.
        if (count > SIZE_MAX / 2 - size)
            return false;
        const std::size_t grown = std::max(size + count, 2 * capacity);
        auto* moved = static_cast<std::uint8_t*>(std::realloc(data, grown));
        if (moved == nullptr)
            return false;
        data = moved;
        capacity = grown;
    }
    std::memcpy(data + size, bytes, count);
    size += count;
    return true;
}

void GatheredBytes::Clear()
{
    std::free(data);
    data = nullptr;
    size = capacity = 0;
}
