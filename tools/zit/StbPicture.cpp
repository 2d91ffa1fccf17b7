// stb_image itself, with only the readers zit import needs, in a file of its own so that it is
// built without the project's warnings (see CMakeLists.txt). Its functions stay inside this
// file: the benchmarks build stb_image as well, with other readers.
#include "tools/zit/StbPicture.h"

#include "image/ByteReader.h"

#include <climits>

#include <cstdlib>

// stb_image leaves the rows a truncated TGA or BMP lacks as its allocator gave them: from
// malloc, whatever the heap held before, so a damaged file would import as other data's bytes,
// differently each time. From calloc they are zeros (transparent black), the same every time.
// TGA and BMP never grow a buffer, so the reallocation needs no zeroing.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace {

constexpr std::uint8_t MarkerStart = 0xFF;
constexpr std::uint8_t StartOfImage = 0xD8;
constexpr std::uint8_t HuffmanTables = 0xC4;

// Markers that stand alone, without a length: stuffing after 0xFF in the entropy-coded data
// (0x00), TEM, the restart markers, SOI and EOI.
bool StandsAlone(std::uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The marker after a 0xFF, past any further 0xFF fill bytes.
std::uint8_t MarkerAfterFill(ByteReader& reader)
{
    std::uint8_t marker = reader.ReadU8();
    while (marker == MarkerStart && reader.Remaining() > 0)
        marker = reader.ReadU8();
    return marker;
}

// Whether the Huffman tables of a DHT segment of `length` bytes (its length field included),
// read as stb reads them, each hold at most 256 codes.
bool HuffmanCountsFit(ByteReader& reader, int length)
{
    length -= 2;
    while (length > 0) {
        reader.ReadU8();  // table class and number
        int codes = 0;
        for (int bits = 0; bits < 16; ++bits)
            codes += reader.ReadU8();
        if (codes > 256)
            return false;
        for (int code = 0; code < codes; ++code)
            reader.ReadU8();
        length -= 17 + codes;
    }
    return true;
}

// The stb_image that Debian ships builds each Huffman table of a JPEG into room for 256 codes
// however many the file's counts add up to, so a table announcing more writes past it (later
// versions of stb refuse such a table). Every DHT segment is checked here, wherever it stands
// (progressive files have them between scans), before stb sees the bytes: a file with such a
// table is damaged, and refused.
bool HuffmanTablesFit(const std::uint8_t* bytes, std::size_t size)
{
    ByteReader reader(bytes, size);
    // stb takes fill bytes before the first marker too: FF FF D8 starts a JPEG as well.
    if (reader.ReadU8() != MarkerStart || MarkerAfterFill(reader) != StartOfImage)
        return true;  // not a JPEG
    while (reader.Remaining() > 0) {
        // Bytes between markers are the entropy-coded data (or garbage): passed over.
        if (reader.ReadU8() != MarkerStart)
            continue;
        const std::uint8_t marker = MarkerAfterFill(reader);
        if (StandsAlone(marker))
            continue;
        const int length = reader.ReadU16Be();
        if (marker == HuffmanTables) {
            if (!HuffmanCountsFit(reader, length))
                return false;
            continue;
        }
        const std::uint8_t* skipped = nullptr;
        if (length < 2 || !reader.Take(static_cast<std::size_t>(length - 2), skipped))
            return true;  // cut short: no table follows
    }
    return true;
}

// Whether stb may be given the bytes; when not, stb's reason says why.
bool StbMayRead(const std::uint8_t* bytes, std::size_t size)
{
    const char* refusal = StbRefusal(bytes, size);
    if (refusal != nullptr)
        stbi__err(refusal, "");
    return refusal == nullptr;
}

}  // namespace

const char* StbRefusal(const std::uint8_t* bytes, std::size_t size)
{
    return size > INT_MAX ? "too large" : !HuffmanTablesFit(bytes, size) ? "bad DHT header" : nullptr;
}

bool StbPictureSize(const std::uint8_t* bytes, std::size_t size, int& width, int& height)
{
    int channels = 0;
    return StbMayRead(bytes, size) &&
           stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

std::uint8_t* StbDecodeRgba(const std::uint8_t* bytes, std::size_t size, int& width, int& height)
{
    if (!StbMayRead(bytes, size))
        return nullptr;
    int channels = 0;
    return stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
}

const char* StbFailureReason()
{
    const char* reason = stbi_failure_reason();
    return reason != nullptr ? reason : "unknown failure";
}

void StbFree(std::uint8_t* pixels)
{
    stbi_image_free(pixels);
}
