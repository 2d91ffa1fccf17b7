// What both PNG back ends share: the picture's colours, the signature, the file written whole.
#include "platform/OutputFile.h"
#include "png/PngFile.h"

#include <cstring>

std::uint32_t RgbaPicture::Color(int x, int y) const
{
    const std::uint8_t* at = bytes.get() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
    return (static_cast<std::uint32_t>(at[3]) << 24) | (at[0] << 16) | (at[1] << 8) | at[2];
}

bool IsPngSignature(const std::uint8_t* bytes, std::size_t size)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof signature && std::memcmp(bytes, signature, sizeof signature) == 0;
}

std::string TooLargePictureText(const std::string& name, std::uint64_t width, std::uint64_t height, int maxSide)
{
    return name + " is " + std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
           std::to_string(maxSide) + " x " + std::to_string(maxSide) + " are supported";
}

bool WritePng(const std::string& path, int width, int height, int channels, const std::uint8_t* rows,
              std::string& error)
{
    // Encoded into memory first, so that a failed encoding leaves no file behind.
    EncodedPng png;
    return EncodePng(width, height, channels, rows, png, error) &&
           WriteOutputFile(path, {{png.bytes.get(), png.size}}, error);
}
