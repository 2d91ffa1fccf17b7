/*
 * Reads a source picture from a file or the standard input into memory and decodes it to RGBA.
 * Bytes that begin with the PNG signature go to ReadPngBytes. All other bytes go through the stb
 * readers, which first refuse bytes they must not see, then give the header's size so that an
 * oversized picture is refused before decoding, and only then decode. The decoded pixels are
 * copied out of stb's buffer, so the picture owns memory of its own.
 */
#include "tools/zit/SourcePicture.h"

#include "image/ByteOrder.h"
#include "tools/common/ToolSupport.h"
#include "tools/zit/StbPicture.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// stb_image takes the length as an int: a longer file is refused rather than cut.
constexpr std::size_t MaxSourceBytes = INT_MAX;

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string ShownName(const std::string& path)
{
    return path == StandardStreamName ? "the standard input" : path;
}

// Every byte of the stream, up to MaxSourceBytes.
bool ReadStream(std::FILE* file, const std::string& name, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::uint8_t chunk[65536];
    try {
        for (;;) {
            const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
            // The limit is checked before inserting, and written as a subtraction so that no sum
            // can overflow. bytes.size() never passes MaxSourceBytes, so the subtraction cannot
            // wrap.
            if (got > MaxSourceBytes - bytes.size()) {
                error =
                    name + " is longer than " + std::to_string(MaxSourceBytes) + " bytes, more than zit import reads";
                return false;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
            // A short read means either the end of the file or an error; ferror below tells the
            // two apart.
            if (got < sizeof chunk)
                break;
        }
    } catch (const std::bad_alloc&) {
        error = name + ": out of memory";
        return false;
    }
    if (std::ferror(file) != 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool DecodeWithStb(const std::uint8_t* bytes, std::size_t size, const std::string& name, int maxSide,
                   RgbaPicture& picture, std::string& error)
{
    if (const char* refusal = StbRefusal(bytes, size); refusal != nullptr) {
        error = "cannot decode " + name + " (" + refusal + ")";
        return false;
    }
    int width = 0;
    int height = 0;
    if (!StbPictureSize(bytes, size, width, height)) {
        error = name + " is no picture zit import reads (" + SourceFormatsText + ")";
        return false;
    }
    // The picture is refused on the header's size alone, so a huge one costs no decoding memory.
    if (width > maxSide || height > maxSide) {
        error = TooLargePictureText(name, width, height, maxSide);
        return false;
    }
    int decodedWidth = 0;
    int decodedHeight = 0;
    std::uint8_t* pixels = StbDecodeRgba(bytes, size, decodedWidth, decodedHeight);
    if (pixels == nullptr) {
        error = "cannot decode " + name + " (" + StbFailureReason() + ")";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(decodedWidth) * static_cast<std::size_t>(decodedHeight) * 4;
    // The header was read twice; a picture whose second reading differs is not trusted.
    std::unique_ptr<std::uint8_t[]> copy(
        decodedWidth == width && decodedHeight == height ? new (std::nothrow) std::uint8_t[count] : nullptr);
    // copy is null both when the sizes differ and when allocation fails; the message below tells
    // which of the two happened.
    if (copy != nullptr)
        std::memcpy(copy.get(), pixels, count);
    // stb's buffer is freed on every path, through StbFree rather than delete[], before any early
    // return.
    StbFree(pixels);
    if (copy == nullptr) {
        error = decodedWidth == width && decodedHeight == height ? name + ": out of memory"
                                                                 : "cannot decode " + name + " (its size changed)";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.bytes = std::move(copy);
    return true;
}

}  // namespace

bool DecodeSourcePicture(const std::uint8_t* bytes, std::size_t size, const std::string& name, int maxSide,
                         RgbaPicture& picture, std::string& error)
{
    if (IsPngSignature(bytes, size))
        return ReadPngBytes(bytes, size, name, maxSide, picture, error);
    return DecodeWithStb(bytes, size, name, maxSide, picture, error);
}

bool SourcePictureSize(const std::uint8_t* bytes, std::size_t size, int& width, int& height)
{
    if (IsPngSignature(bytes, size)) {
        if (size < 24)
            return false;
        // A PNG's IHDR follows the 8-byte signature, its length and its type, so the width sits at
        // offset 16 and the height at 20, big-endian. The top bit is masked off so that the int
        // stays non-negative.
        width = static_cast<int>(LoadU32Be(bytes + 16) & 0x7FFFFFFF);
        height = static_cast<int>(LoadU32Be(bytes + 20) & 0x7FFFFFFF);
        return true;
    }
    return StbPictureSize(bytes, size, width, height);
}

bool ReadSourcePicture(const std::string& path, int maxSide, RgbaPicture& picture, std::string& error)
{
    const std::string name = ShownName(path);
    std::vector<std::uint8_t> bytes;
    if (path == StandardStreamName) {
        if (!ReadStream(stdin, name, bytes, error))
            return false;
    } else {
        // CloseFile closes the file on every return out of this block, the failing ones included.
        const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
        if (file == nullptr) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        if (!ReadStream(file.get(), name, bytes, error))
            return false;
    }
    // Both branches reach this point with the whole input in memory, decoded just as bytes given
    // to DecodeSourcePicture directly.
    return DecodeSourcePicture(bytes.data(), bytes.size(), name, maxSide, picture, error);
}
