// The header-only exports of KOBRAN: IsSupported on the input in memory and on a file handle,
// GetPictureInfo from a file and from memory (with the input's length), and GetPicture from
// memory. Each answer is checked against the header bytes. The input's last byte chooses the
// nonzero input-kind bits of the memory calls.
#include "fuzz/ExportFuzz.h"
#include "fuzz/ZitInput.h"

namespace {

constexpr std::uint8_t Magic[] = {0x5A, 0x54};  // "ZT"
constexpr std::size_t HeaderBytes = 16;

void CheckInfo(int result, const PictureInfo& info, const std::uint8_t* data, std::size_t size)
{
    Require(info.left == 0 && info.top == 0 && info.x_density == 0 && info.y_density == 0 && info.hInfo == nullptr,
            "GetPictureInfo set a field it has no value for");
    if (size < HeaderBytes) {
        Require(result == LoadFailed && info.width == 0 && info.height == 0 && info.colorDepth == 0,
                "GetPictureInfo reported a header it was not given");
        return;
    }
    const ZitHeader header = InputZitHeader(data, size);
    Require(result == Success, "GetPictureInfo refused a whole header");
    Require(info.width == header.width && info.height == header.height, "GetPictureInfo misread the size");
    Require(info.colorDepth == header.BytesPerColor() * 8, "GetPictureInfo misread the depth");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = WriteInputFile(data, size);
    CheckIsSupported(data, size, path, Magic, sizeof Magic, HeaderBytes);

    PictureInfo info{};
    CheckInfo(GetPictureInfo(path, 0, 0, &info), info, data, size);
    info = PictureInfo{};
    CheckInfo(GetPictureInfo(reinterpret_cast<const char*>(data), static_cast<std::intptr_t>(size),
                             MemoryFlags(data, size), &info),
              info, data, size);
    CheckPictureFromMemoryRefused(data, size);
    return 0;
}
