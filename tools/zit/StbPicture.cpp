// stb_image itself, with only the readers zit import needs, in a file of its own so that it is
// built without the project's warnings (see CMakeLists.txt). Its functions stay inside this
// file: the benchmarks build stb_image as well, with other readers.
#include "tools/zit/StbPicture.h"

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
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

bool StbPictureSize(const std::uint8_t* bytes, std::size_t size, int& width, int& height)
{
    int channels = 0;
    return size <= INT_MAX && stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) != 0;
}

std::uint8_t* StbDecodeRgba(const std::uint8_t* bytes, std::size_t size, int& width, int& height)
{
    if (size > INT_MAX) {
        stbi__err("too large", "");
        return nullptr;
    }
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
