// The pictures zit import reads: PNG through libspng, TGA, BMP and JPEG through stb_image,
// told apart by their bytes rather than by their names.
#pragma once

#include "png/PngFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// For --help and messages.
inline constexpr const char* SourceFormatsText = "PNG, TGA, BMP or JPEG";

// The picture in `path`, or in the standard input for "-". Pictures wider or higher than
// `maxSide` are refused before anything is decoded; a failure names the file and the reason.
bool ReadSourcePicture(const std::string& path, int maxSide, RgbaPicture& picture, std::string& error);

// The same from bytes in memory; messages call them `name`.
bool DecodeSourcePicture(const std::uint8_t* bytes, std::size_t size, const std::string& name, int maxSide,
                         RgbaPicture& picture, std::string& error);

// The width and height the picture's header announces; false when no reader knows the bytes.
bool SourcePictureSize(const std::uint8_t* bytes, std::size_t size, int& width, int& height);
