// stb_image itself, in a file of its own so that it is built at -O3 without the project's
// warnings (see CMakeLists.txt).
#include "StbImage.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#include <stb_image.h>

std::uint8_t* StbLoadRgba(const std::uint8_t* bytes, std::size_t size, int& width, int& height)
{
    int channels = 0;
    return stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
}

void StbFree(std::uint8_t* pixels)
{
    stbi_image_free(pixels);
}
