// A file's bytes as they arrive, in a block that grows without throwing: a failed growth is the
// caller's out-of-memory error. The desktop hosts gather in one the bytes of a costly picture
// until its file has shown that it could stand for it.
#pragma once

#include <cstddef>
#include <cstdint>

class GatheredBytes {
public:
    GatheredBytes() = default;
    GatheredBytes(const GatheredBytes&) = delete;
    GatheredBytes& operator=(const GatheredBytes&) = delete;
    ~GatheredBytes() { Clear(); }

    // False, and nothing appended, when there is no memory for them.
    bool Append(const std::uint8_t* bytes, std::size_t count);
    const std::uint8_t* Data() const { return data; }
    std::size_t Size() const { return size; }
    // Gives the block back.
    void Clear();

private:
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
};
