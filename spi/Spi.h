// The records, result codes and export signatures of the host's import-plug-in interface.
// On Win32 every integer here is the interface's 32-bit one; natively, the values that the
// interface packs into integers (handles, addresses, the host's value) are pointer-sized.
#pragma once

#include "platform/Windows.h"

#include <cstdint>

enum ResultCode : int {
    Success = 0,
    Stopped = 1,
    UnsupportedInput = 2,
    OutOfMemory = 4,
    LoadFailed = 6,
    NotImplemented = -1,
};

// Low three bits of the flag word: 0 means the source is a path, anything else bytes in memory.
constexpr unsigned InputKindMask = 0x7;

inline bool IsMemoryInput(unsigned flags)
{
    return (flags & InputKindMask) != 0;
}

#pragma pack(push, 1)
struct PictureInfo {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t x_density;
    std::uint16_t y_density;
    std::int16_t colorDepth;
    HLOCAL hInfo;
};
#pragma pack(pop)
static_assert(sizeof(PictureInfo) == 22 + sizeof(HLOCAL), "PictureInfo is byte-packed");

// Row just converted, last row, the host's value; nonzero asks the plug-in to stop.
using ProgressCallback = int(WINAPI*)(int row, int lastRow, std::intptr_t hostValue);

#if defined(_WIN32)
#define SPI_EXPORT extern "C"
#else
#define SPI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The five exports, as a host resolves them by name.
using GetPluginInfoFunction = int(WINAPI*)(int index, char* buffer, int bufferLength);
using IsSupportedFunction = int(WINAPI*)(const char* fileName, std::uintptr_t fileOrBytes);
using GetPictureInfoFunction = int(WINAPI*)(const char* source, std::intptr_t offsetOrLength, unsigned flags,
                                            PictureInfo* info);
using GetPictureFunction = int(WINAPI*)(const char* source, std::intptr_t offsetOrLength, unsigned flags,
                                        HLOCAL* header, HLOCAL* pixels, ProgressCallback progress,
                                        std::intptr_t hostValue);

// IsSupported: a value that fits in 16 bits is a file handle, anything larger an address.
inline bool IsFileHandle(std::uintptr_t fileOrBytes)
{
    return fileOrBytes <= 0xFFFF;
}
