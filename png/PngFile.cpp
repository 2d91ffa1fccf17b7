#include "png/PngFile.h"

#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <spng.h>

namespace {

class SpngContext {
public:
    explicit SpngContext(int flags) : context(spng_ctx_new(flags)) { }
    SpngContext(const SpngContext&) = delete;
    SpngContext& operator=(const SpngContext&) = delete;
    ~SpngContext() { spng_ctx_free(context); }
    spng_ctx* Get() const { return context; }

private:
    spng_ctx* context;
};

class OpenFile {
public:
    OpenFile(const std::string& path, const char* mode) : file(std::fopen(path.c_str(), mode)) { }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
    std::FILE* Get() const { return file; }

private:
    std::FILE* file;
};

}  // namespace

std::uint32_t RgbaPicture::Color(int x, int y) const
{
    const std::uint8_t* at = bytes.get() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
    return (static_cast<std::uint32_t>(at[3]) << 24) | (at[0] << 16) | (at[1] << 8) | at[2];
}

bool ReadPng(const std::string& path, int ZitMaxSide, RgbaPicture& picture, std::string& error)
{
    OpenFile file(path, "rb");
    if (file.Get() == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    SpngContext context(0);
    spng_ihdr header{};
    std::size_t size = 0;
    int result = context.Get() == nullptr ? SPNG_EMEM : spng_set_png_file(context.Get(), file.Get());
    if (result == 0)
        result = spng_get_ihdr(context.Get(), &header);
    if (result != 0) {
        error = path + " is not a readable PNG file (" + spng_strerror(result) + ")";
        return false;
    }
    if (header.width > static_cast<std::uint32_t>(ZitMaxSide) ||
        header.height > static_cast<std::uint32_t>(ZitMaxSide)) {
        error = path + " is " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                " pixels; at most " + std::to_string(ZitMaxSide) + " x " + std::to_string(ZitMaxSide) +
                " are supported";
        return false;
    }
    result = spng_decoded_image_size(context.Get(), SPNG_FMT_RGBA8, &size);
    std::unique_ptr<std::uint8_t[]> bytes(result == 0 ? new (std::nothrow) std::uint8_t[size] : nullptr);
    if (result == 0 && bytes == nullptr)
        result = SPNG_EMEM;
    if (result == 0)
        result = spng_decode_image(context.Get(), bytes.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (result != 0) {
        error = "cannot decode " + path + " (" + spng_strerror(result) + ")";
        return false;
    }
    picture.width = static_cast<int>(header.width);
    picture.height = static_cast<int>(header.height);
    picture.bytes = std::move(bytes);
    return true;
}

bool WritePng(const std::string& path, int width, int height, int channels, const std::uint8_t* rows,
              std::string& error)
{
    SpngContext context(SPNG_CTX_ENCODER);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
    // Encoded into memory first, so that a failed encoding leaves no file behind.
    int result = context.Get() == nullptr ? SPNG_EMEM : spng_set_option(context.Get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Sub and Up alone, at zlib's level 7: a smaller file than all five filters at the default
    // level 6, for fewer instructions, as rows of painted textures change smoothly from one to the
    // next (scripts/png-figures measures both against ImageMagick's convert).
    if (result == 0)
        result = spng_set_option(context.Get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP);
    if (result == 0)
        result = spng_set_option(context.Get(), SPNG_IMG_COMPRESSION_LEVEL, 7);
    if (result == 0)
        result = spng_set_ihdr(context.Get(), &header);
    if (result == 0)
        result = spng_encode_image(context.Get(), rows, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t pngSize = 0;
    void* png = result == 0 ? spng_get_png_buffer(context.Get(), &pngSize, &result) : nullptr;
    if (png == nullptr) {
        error = std::string("cannot encode a PNG (") + spng_strerror(result) + ")";
        return false;
    }
    const bool written = WriteOutputFile(path, {{png, pngSize}}, error);
    std::free(png);
    return written;
}
