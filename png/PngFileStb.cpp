// zit.exe's PNG reader and writer: stb_image and stb_image_write, both header-only from Debian's
// libstb-dev, so that the Windows tool reads and writes PNG with the same code as the pictures
// it imports and adds no DLL beside it. libspng would need zlib built for MinGW as well, and
// Windows' own encoder (WIC) COM set up around every file, for no better picture: stb's files
// are valid PNGs of the same pixels, only somewhat larger than libspng's. Built without the
// project's warnings (see CMakeLists.txt).
#include "png/PngFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

// From calloc, as in tools/zit/StbPicture.cpp: a damaged file decodes the same every time.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#define STBIW_MALLOC(size) std::malloc(size)
#define STBIW_REALLOC(pointer, size) std::realloc(pointer, size)
#define STBIW_FREE(pointer) std::free(pointer)
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

// stb_image_write counts bytes in an int: the filtered rows, and the compressed stream, which
// may come out somewhat larger than them, must both fit.
constexpr std::uint64_t MaxFilteredBytes = INT_MAX / 2;

}  // namespace

bool ReadPngBytes(const std::uint8_t* bytes, std::size_t size, const std::string& name, int maxSide,
                  RgbaPicture& picture, std::string& error)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    if (size > INT_MAX || stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &channels) == 0) {
        error = name + " is not a readable PNG file (" + (size > INT_MAX ? "too large" : stbi_failure_reason()) + ")";
        return false;
    }
    if (width > maxSide || height > maxSide) {
        error = TooLargePictureText(name, width, height, maxSide);
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
    const std::size_t pictureBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::unique_ptr<std::uint8_t[]> copy(pixels != nullptr ? new (std::nothrow) std::uint8_t[pictureBytes] : nullptr);
    if (copy == nullptr) {
        error = "cannot decode " + name + " (" + (pixels == nullptr ? stbi_failure_reason() : "out of memory") + ")";
        stbi_image_free(pixels);
        return false;
    }
    std::memcpy(copy.get(), pixels, pictureBytes);
    stbi_image_free(pixels);
    picture.width = width;
    picture.height = height;
    picture.bytes = std::move(copy);
    return true;
}

// stb_image_write has one way of writing; the effort asked for is the libspng writer's choice.
bool EncodePng(int width, int height, int channels, const std::uint8_t* rows, EncodedPng& png, std::string& error,
               PngEffort)
{
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels);
    if ((rowBytes + 1) * static_cast<std::uint64_t>(height) > MaxFilteredBytes) {
        error = "cannot encode a PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels: more than zit.exe's PNG writer holds";
        return false;
    }
    int size = 0;
    unsigned char* encoded = stbi_write_png_to_mem(rows, static_cast<int>(rowBytes), width, height, channels, &size);
    if (encoded == nullptr) {
        error = "cannot encode a PNG (out of memory)";
        return false;
    }
    png.bytes.reset(encoded);
    png.size = static_cast<std::size_t>(size);
    return true;
}
