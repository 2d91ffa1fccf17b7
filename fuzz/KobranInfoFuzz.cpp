// The header-only exports of KOBRAN: IsSupported on the input in memory and on a file handle,
// GetPictureInfo from a file and from memory (with the input's length), and GetPicture from
// memory. Each answer is checked against the header bytes. The input's last byte chooses the
// nonzero input-kind bits of the memory calls.
#include "fuzz/FuzzSupport.h"
#include "fuzz/PluginExports.h"
#include "fuzz/ZitInput.h"

#include <algorithm>
#include <cstring>

namespace {

// A host hands IsSupported the first bytes of the file in a buffer of its own, zero past a
// short file's end; the plug-in is given no length.
constexpr std::size_t HostBufferBytes = 2048;

bool StartsWithMagic(const std::uint8_t* data, std::size_t size)
{
    return size >= 2 && data[0] == 0x5A && data[1] == 0x54;
}

void CheckIsSupported(const std::uint8_t* data, std::size_t size, const char* path)
{
    static std::uint8_t hostBuffer[HostBufferBytes];
    std::memset(hostBuffer, 0, sizeof hostBuffer);
    std::memcpy(hostBuffer, data, std::min(size, sizeof hostBuffer));
    const int fromMemory = IsSupported(path, reinterpret_cast<std::uintptr_t>(hostBuffer));
    Require(fromMemory == (StartsWithMagic(data, size) ? 1 : 0), "IsSupported from memory misread the magic");

    const HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "cannot open the input file");
    const auto handle = reinterpret_cast<std::uintptr_t>(file);
    // A handle beyond 16 bits would be taken for an address; a host never hands one over.
    if (handle <= 0xFFFF) {
        const int fromHandle = IsSupported(path, handle);
        Require(fromHandle == (StartsWithMagic(data, size) ? 1 : 0), "IsSupported on a handle misread the magic");
        const DWORD position = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
        Require(position == std::min<std::size_t>(size, 16), "IsSupported left the handle elsewhere");
    }
    CloseHandle(file);
}

void CheckInfo(int result, const PictureInfo& info, const std::uint8_t* data, std::size_t size)
{
    Require(info.left == 0 && info.top == 0 && info.x_density == 0 && info.y_density == 0 && info.hInfo == nullptr,
            "GetPictureInfo set a field it has no value for");
    if (size < 16) {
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
    CheckIsSupported(data, size, path);

    const unsigned memoryFlags = 1 + (size > 0 ? data[size - 1] % 7 : 0);
    PictureInfo info{};
    CheckInfo(GetPictureInfo(path, 0, 0, &info), info, data, size);
    info = PictureInfo{};
    CheckInfo(GetPictureInfo(reinterpret_cast<const char*>(data), static_cast<std::intptr_t>(size), memoryFlags, &info),
              info, data, size);

    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    const int result = GetPicture(reinterpret_cast<const char*>(data), static_cast<std::intptr_t>(size), memoryFlags,
                                  &header, &pixels, nullptr, 0);
    Require(result == UnsupportedInput && header == nullptr && pixels == nullptr,
            "GetPicture took a picture from memory");
    return 0;
}
