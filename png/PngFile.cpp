// The native PNG reader and writer: libspng.
#include "png/PngFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <spng.h>

namespace {

// Owns one libspng context for a scope and frees it once, since copying is deleted. Get returns
// null when libspng could not allocate the context, and every caller turns that into SPNG_EMEM.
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

// Keeps the FILE open while the decoder reads from it, and closes it at scope end only if fopen
// succeeded.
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

// The picture of a context whose source is set: its header checked against the size limit
// before anything is decoded. `name` is what messages call the file.
bool DecodePng(const SpngContext& context, int result, const std::string& name, int maxSide, RgbaPicture& picture,
               std::string& error)
{
    spng_ihdr header{};
    std::size_t size = 0;
    // A nonzero result from setting the source skips the header read and reaches the
    // unreadable-file message with its own error text.
    if (result == 0)
        result = spng_get_ihdr(context.Get(), &header);
    if (result != 0) {
        error = name + " is not a readable PNG file (" + spng_strerror(result) + ")";
        return false;
    }
    // The limit is checked before the decoded size is asked for, so no buffer is ever sized from a
    // refused header. For example, with maxSide 4096 a 5000 x 10 header is refused here.
    if (header.width > static_cast<std::uint32_t>(maxSide) || header.height > static_cast<std::uint32_t>(maxSide)) {
        error = TooLargePictureText(name, header.width, header.height, maxSide);
        return false;
    }
    result = spng_decoded_image_size(context.Get(), SPNG_FMT_RGBA8, &size);
    // The nothrow new turns a failed allocation into SPNG_EMEM, which then gives the same decode
    // message as a libspng failure.
    std::unique_ptr<std::uint8_t[]> bytes(result == 0 ? new (std::nothrow) std::uint8_t[size] : nullptr);
    if (result == 0 && bytes == nullptr)
        result = SPNG_EMEM;
    if (result == 0)
        result = spng_decode_image(context.Get(), bytes.get(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (result != 0) {
        error = "cannot decode " + name + " (" + spng_strerror(result) + ")";
        return false;
    }
    // `picture` is written only on success, so on every failure the caller's picture keeps what it
    // held.
    picture.width = static_cast<int>(header.width);
    picture.height = static_cast<int>(header.height);
    picture.bytes = std::move(bytes);
    return true;
}

}  // namespace

bool ReadPng(const std::string& path, int maxSide, RgbaPicture& picture, std::string& error)
{
    OpenFile file(path, "rb");
    if (file.Get() == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // The context is declared after the file, so it is destroyed first, and the FILE it reads
    // stays open as long as the context exists.
    SpngContext context(0);
    const int result = context.Get() == nullptr ? SPNG_EMEM : spng_set_png_file(context.Get(), file.Get());
    return DecodePng(context, result, path, maxSide, picture, error);
}

bool ReadPngBytes(const std::uint8_t* bytes, std::size_t size, const std::string& name, int maxSide,
                  RgbaPicture& picture, std::string& error)
{
    SpngContext context(0);
    // The context is freed when the call returns, so libspng reads `bytes` only during this call.
    const int result = context.Get() == nullptr ? SPNG_EMEM : spng_set_png_buffer(context.Get(), bytes, size);
    return DecodePng(context, result, name, maxSide, picture, error);
}

bool EncodePng(int width, int height, int channels, const std::uint8_t* rows, EncodedPng& png, std::string& error,
               PngEffort effort)
{
    // The effort picks both the filter set and the zlib level below.
    const bool smallest = effort == PngEffort::Smallest;
    SpngContext context(SPNG_CTX_ENCODER);
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    // The rows are packed, with no padding. For example, 640 x 480 x 3 gives 921600 bytes.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
    // The PNG is encoded into libspng's own memory buffer instead of a file.
    int result = context.Get() == nullptr ? SPNG_EMEM : spng_set_option(context.Get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Sub and Up alone, at zlib's level 7: a smaller file than all five filters at the default
    // level 6, for fewer instructions, as rows of painted textures change smoothly from one to the
    // next (scripts/png-figures measures both against ImageMagick's convert). The fastest: the
    // rows stored as they are, unfiltered and uncompressed (zlib's level 0).
    if (result == 0)
        result = spng_set_option(context.Get(), SPNG_FILTER_CHOICE,
                                 smallest ? SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP : SPNG_FILTER_CHOICE_NONE);
    if (result == 0)
        result = spng_set_option(context.Get(), SPNG_IMG_COMPRESSION_LEVEL, smallest ? 7 : 0);
    if (result == 0)
        result = spng_set_ihdr(context.Get(), &header);
    if (result == 0)
        result = spng_encode_image(context.Get(), rows, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t pngSize = 0;
    // On a failed fetch, libspng sets `result`, so the message below reports its reason. The
    // buffer it returns goes to EncodedPng, whose deleter releases it with free.
    void* encoded = result == 0 ? spng_get_png_buffer(context.Get(), &pngSize, &result) : nullptr;
    if (encoded == nullptr) {
        error = std::string("cannot encode a PNG (") + spng_strerror(result) + ")";
        return false;
    }
    // `png` is written only once encoding has succeeded.
    png.bytes.reset(encoded);
    png.size = pngSize;
    return true;
}
