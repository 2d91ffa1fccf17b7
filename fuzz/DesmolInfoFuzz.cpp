// The format test and picture information of DESMOL: IsSupported on the input in memory and on
// a file handle, GetPictureInfo from a file (checked against a plain reading of the file and
// against what PicImage::Load makes of it) and from memory, and GetPicture from memory. The input's last byte chooses
// the nonzero input-kind bits of the memory calls.
#include "fuzz/ExportFuzz.h"
#include "fuzz/PicReference.h"
#include "pic/PicImage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t Magic[] = {0x53, 0x80, 0xF6, 0x34};

bool Empty(const PictureInfo& info)
{
    return info.left == 0 && info.top == 0 && info.width == 0 && info.height == 0 && info.x_density == 0 &&
           info.y_density == 0 && info.colorDepth == 0 && info.hInfo == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = WriteInputFile(data, size);
    CheckIsSupported(data, size, path, Magic, sizeof Magic, sizeof Magic);

    PictureInfo info{};
    Require(GetPictureInfo(reinterpret_cast<const char*>(data), static_cast<std::intptr_t>(size),
                           MemoryFlags(data, size), &info) == UnsupportedInput &&
                Empty(info),
            "GetPictureInfo took a picture from memory");
    CheckPictureFromMemoryRefused(data, size);

    if (PicReference::TooLargeToFuzz(data, size))
        return 0;
    const PicReference reference(data, size);
    info = PictureInfo{};
    const int result = GetPictureInfo(path, 0, 0, &info);
    // GetPictureInfo reads the header and packet list alone: it must still answer what Load finds.
    PicImage image;
    const bool loaded = image.Load(path) != 0;
    Require((result == Success) == loaded, "GetPictureInfo and Load disagree on whether the file loads");
    Require(info.width == image.Width() && info.height == image.Height() &&
                info.colorDepth == (loaded ? image.ColorBits() : 0),
            "GetPictureInfo and Load disagree on the picture");
    if (!reference.Loads()) {
        Require(result == LoadFailed && Empty(info), "GetPictureInfo described a file that does not load");
        return 0;
    }
    Require(result == Success && info.left == 0 && info.top == 0 && info.x_density == 0 && info.y_density == 0 &&
                info.hInfo == nullptr,
            "GetPictureInfo refused a picture or set a field it has no value for");
    Require(info.width == reference.Width() && info.height == reference.Height() &&
                info.colorDepth == (reference.Alpha() ? 32 : 24),
            "GetPictureInfo misdescribed the picture");
    return 0;
}
