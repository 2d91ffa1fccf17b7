/*
 * Carries out the host's side of the checks that the fuzz targets of both plug-ins share.
 * IsSupported is compared with the input's magic, both on a host-style buffer and on a handle of
 * the temporary input file, and GetPicture must refuse input offered in memory. FuzzHost takes its
 * callback and stop row from the input's last byte and checks what GetPicture hands over.
 * CheckBitmapHeader reads every byte of both bitmap blocks before CheckBitmap compares the pixels.
 * Each broken promise goes through Require and aborts the run.
 */
#include "fuzz/ExportFuzz.h"

#include <algorithm>
#include <cstring>

namespace {

// A host hands IsSupported the first bytes of the file in a buffer of its own, zero past a
// short file's end; the plug-in is given no length.
constexpr std::size_t HostBufferBytes = 2048;

int WINAPI StopAtRow(int row, int, std::intptr_t stopRow)
{
    // Answering 1 asks GetPicture to stop; with stopRow 5 the stop comes at row 5, which LastRow
    // then counts as the last row converted.
    return row >= stopRow ? 1 : 0;
}

}  // namespace

unsigned MemoryFlags(const std::uint8_t* data, std::size_t size)
{
    // The result always lies in 1 to 7, so the flags are never zero: a last byte of 20 gives 20 %
    // 7 = 6, so 7, and an empty input gives 1.
    return 1 + (size > 0 ? data[size - 1] % 7 : 0);
}

void CheckIsSupported(const std::uint8_t* data, std::size_t size, const char* path, const std::uint8_t* magic,
                      std::size_t magicBytes, std::size_t readBytes)
{
    // 1 only for an input at least magicBytes long that starts with the magic; a shorter input is
    // expected to fail even though its buffer is zero-padded.
    const int expected = size >= magicBytes && std::memcmp(data, magic, magicBytes) == 0 ? 1 : 0;
    static std::uint8_t hostBuffer[HostBufferBytes];
    // The buffer is static, so it is cleared on every call; otherwise a longer earlier input's
    // bytes would stand past a shorter one's end.
    std::memset(hostBuffer, 0, sizeof hostBuffer);
    std::memcpy(hostBuffer, data, std::min(size, sizeof hostBuffer));
    Require(IsSupported(path, reinterpret_cast<std::uintptr_t>(hostBuffer)) == expected,
            "IsSupported from memory misread the magic");

    const HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    Require(file != INVALID_HANDLE_VALUE, "cannot open the input file");
    const auto handle = reinterpret_cast<std::uintptr_t>(file);
    // A handle beyond 16 bits would be taken for an address; a host never hands one over.
    if (handle <= 0xFFFF) {
        Require(IsSupported(path, handle) == expected, "IsSupported on a handle misread the magic");
        // The handle must stand just past what the plug-in reads, or at the end of a shorter file:
        // a 10-byte file with readBytes 16 leaves it at 10.
        Require(SetFilePointer(file, 0, nullptr, FILE_CURRENT) == std::min(size, readBytes),
                "IsSupported left the handle elsewhere");
    }
    CloseHandle(file);
}

void CheckPictureFromMemoryRefused(const std::uint8_t* data, std::size_t size)
{
    BitmapBlocks bitmap;
    Require(GetPicture(reinterpret_cast<const char*>(data), static_cast<std::intptr_t>(size), MemoryFlags(data, size),
                       bitmap.HeaderOut(), bitmap.PixelsOut(), nullptr, 0) == UnsupportedInput &&
                !bitmap.HasHeader() && !bitmap.HasPixels(),
            "GetPicture took a picture from memory");
}

FuzzHost::FuzzHost(const std::uint8_t* data, std::size_t size)
{
    // An empty input gives mode 0, so no callback and stopRow 0.
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    progress = (mode & 1) != 0 ? StopAtRow : nullptr;
    // The remaining seven bits give 0 to 127; a last byte of 0x0B passes the callback with stopRow
    // 5.
    stopRow = mode >> 1;
}

int FuzzHost::GetPictureOf(const char* path, int height, BitmapBlocks& bitmap) const
{
    const int result = GetPicture(path, 0, 0, bitmap.HeaderOut(), bitmap.PixelsOut(), progress, stopRow);
    const bool handedOver = result == Success || result == Stopped;
    // A stop is due only when a callback is passed and stopRow names a row of the picture; with
    // stopRow 127 and 100 rows, Success is required.
    const bool stopAsked = progress != nullptr && stopRow < height;
    Require(!handedOver || (result == Stopped) == stopAsked, "the progress callback's answer was not followed");
    Require(handedOver == bitmap.HasHeader() && handedOver == bitmap.HasPixels(),
            "blocks handed over on failure, or none on success");
    return result;
}

int FuzzHost::LastRow(int result, int height) const
{
    return result == Stopped ? static_cast<int>(stopRow) : height - 1;
}

const std::uint8_t* CheckBitmapHeader(BitmapBlocks& bitmap, int width, int height)
{
    const std::uint8_t* headerBytes = bitmap.HeaderBytes();
    Require(headerBytes != nullptr, "the bitmap header cannot be locked");
    // Summing the header reads all BitmapHeaderBytes of it, so the sanitizers catch a shorter
    // block.
    ConsumeBytes(headerBytes, BitmapHeaderBytes);
    const DibHeader header(headerBytes);
    Require(header.Size() == BitmapHeaderBytes && header.Width() == width && header.Height() == height,
            "the bitmap header does not describe the picture");
    // This is computed in 64 bits; a picture of zero width or height has no rows, so its pixel
    // block is never locked.
    const std::int64_t imageBytes = BitmapStride(width) * height;
    Require(header.ImageBytes() == imageBytes, "the bitmap's size is not its rows'");
    if (imageBytes == 0)
        return nullptr;
    const std::uint8_t* bits = bitmap.PixelBytes();
    Require(bits != nullptr, "the bitmap's rows cannot be locked");
    ConsumeBytes(bits, static_cast<std::size_t>(imageBytes));
    return bits;
}
