// The format test and picture information of DESMOL: IsSupported on the input in memory and on
// a file handle, GetPictureInfo from a file (checked against a plain reading of the file and
// against what PicImage::Load makes of it) and from memory, and GetPicture from memory. The input's last byte chooses the nonzero
// input-kind bits of the memory calls.
#include "fuzz/FuzzSupport.h"
#include "fuzz/PicReference.h"
#include "fuzz/PluginExports.h"
#include "pic/PicImage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t HostBufferBytes = 2048;

bool StartsWithMagic(const std::uint8_t* data, std::size_t size)
{
    return size >= 4 && data[0] == 0x53 && data[1] == 0x80 && data[2] == 0xF6 && data[3] == 0x34;
}

void CheckIsSupported(const std::uint8_t* data, std::size_t size, const char* path)
{
    static std::uint8_t hostBuffer[HostBufferBytes];
    std::memset(hostBuffer, 0, sizeof hostBuffer);
    std::memcpy(hostBuffer, data, std::min(size, sizeof hostBuffer));
    Require(IsSupported(path, reinterpret_cast<std::uintptr_t>(hostBuffer)) == (StartsWithMagic(data, size) ? 1 : 0),
            "IsSupported from memory misread the magic");

    const HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "cannot open the input file");
    const auto handle = reinterpret_cast<std::uintptr_t>(file);
    if (handle <= 0xFFFF) {
        Require(IsSupported(path, handle) == (StartsWithMagic(data, size) ? 1 : 0),
                "IsSupported on a handle misread the magic");
        Require(SetFilePointer(file, 0, nullptr, FILE_CURRENT) == std::min<std::size_t>(size, 4),
                "IsSupported left the handle elsewhere");
    }
    CloseHandle(file);
}

bool Empty(const PictureInfo& info)
{
    return info.left == 0 && info.top == 0 && info.width == 0 && info.height == 0 && info.x_density == 0 &&
           info.y_density == 0 && info.colorDepth == 0 && info.hInfo == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = WriteInputFile(data, size);
    CheckIsSupported(data, size, path);

    const unsigned memoryFlags = 1 + (size > 0 ? data[size - 1] % 7 : 0);
    PictureInfo info{};
    Require(GetPictureInfo(reinterpret_cast<const char*>(data), static_cast<std::intptr_t>(size), memoryFlags,
                           &info) == UnsupportedInput && Empty(info),
            "GetPictureInfo took a picture from memory");
    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    Require(GetPicture(reinterpret_cast<const char*>(data), static_cast<std::intptr_t>(size), memoryFlags, &header,
                       &pixels, nullptr, 0) == UnsupportedInput && header == nullptr && pixels == nullptr,
            "GetPicture took a picture from memory");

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
