// PNG files for the tools: pictures in and out as 8-bit RGBA (or RGB) rows from the top down.
// Natively through libspng; in zit.exe through stb_image and stb_image_write (PngFileStb.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t[]> bytes;  // width x height x 4: red, green, blue, alpha

    std::uint32_t Color(int x, int y) const;  // as 0xAARRGGBB
};

// Any PNG, converted to 8-bit RGBA with its transparency applied. Pictures wider or higher
// than `maxSide` are refused before anything is decoded. Native builds only: zit.exe reads
// every picture from bytes in memory.
bool ReadPng(const std::string& path, int maxSide, RgbaPicture& picture, std::string& error);
// The same from bytes in memory; messages call them `name`.
bool ReadPngBytes(const std::uint8_t* bytes, std::size_t size, const std::string& name, int maxSide,
                  RgbaPicture& picture, std::string& error);
// "NAME is W x H pixels; at most ... are supported": the refusal of a picture too large.
std::string TooLargePictureText(const std::string& name, std::uint64_t width, std::uint64_t height, int maxSide);
// Whether the bytes begin with the PNG signature.
bool IsPngSignature(const std::uint8_t* bytes, std::size_t size);

struct FreeEncoded {
    void operator()(void* bytes) const { std::free(bytes); }
};
struct EncodedPng {
    std::unique_ptr<void, FreeEncoded> bytes;
    std::size_t size = 0;
};
// How hard the encoder works: the smallest file for what is kept (the tools' outputs), or
// the fewest instructions for a file that is read once and thrown away (a thumbnail, which the
// thumbnail services decode and store in a PNG of their own).
enum class PngEffort { Smallest, Fastest };
// The PNG file's bytes in memory (see WritePng for `channels` and `rows`).
bool EncodePng(int width, int height, int channels, const std::uint8_t* rows, EncodedPng& png, std::string& error,
               PngEffort effort = PngEffort::Smallest);

// `channels` is 3 (RGB) or 4 (RGBA); `rows` holds width x height x channels bytes.
bool WritePng(const std::string& path, int width, int height, int channels, const std::uint8_t* rows,
              std::string& error);
