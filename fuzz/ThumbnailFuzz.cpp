// The thumbnailer's making of a thumbnail from a file, ZIT or PIC alike: the input written to a
// file and read as the program reads its input, the thumbnail's size from the input's last
// byte. A thumbnail fits its square, is never larger than its picture, and every byte of it is
// read.
#include "fuzz/FuzzSupport.h"
#include "image/FileSource.h"
#include "thumbnailer/Thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Pictures of more pixels are not read, so one input costs the fuzzer little time.
constexpr std::int64_t ReadPixelLimit = std::int64_t{1} << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int thumbnailSize = size == 0 ? 1 : 1 + data[size - 1] % 64;
    std::FILE* file = std::fopen(WriteInputFile(data, size), "rb");
    Require(file != nullptr, "the input's file cannot be opened");
    FileSource source(file);
    ThumbnailReader reader;
    std::string error;
    if (!reader.Open(source, error)) {
        Require(!error.empty(), "a file refused without a reason");
    } else if (static_cast<std::int64_t>(reader.Width()) * reader.Height() <= ReadPixelLimit) {
        Thumbnail thumbnail;
        if (reader.Read(thumbnailSize, thumbnail, error)) {
            Require(thumbnail.width >= 1 && thumbnail.height >= 1, "a thumbnail of no pixels");
            Require(std::max(thumbnail.width, thumbnail.height) <= thumbnailSize, "a thumbnail larger than its square");
            Require(thumbnail.width <= reader.Width() && thumbnail.height <= reader.Height(),
                    "a thumbnail larger than its picture");
            Require(thumbnail.channels == 3 || thumbnail.channels == 4, "a thumbnail of no known channels");
            ConsumeBytes(thumbnail.rows.get(), static_cast<std::size_t>(thumbnail.width) * thumbnail.height *
                                                   static_cast<std::size_t>(thumbnail.channels));
        } else {
            Require(!error.empty(), "a thumbnail refused without a reason");
        }
    }
    std::fclose(file);
    return 0;
}
