// KOBRAN: the import plug-in for ZIT textures.
#include "spi/Frame.h"
#include "zit/KobranInfo.h"
#include "zit/ZitHeader.h"
#include "zit/ZitImage.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

const PluginStrings kobranStrings = {
    "00IN",
    KOBRAN_NAME_LINE,
    "*.ZIT",
    KOBRAN_DESCRIPTION,
};

// Holds one Windows file handle, or none, and closes it when destroyed.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader() { Close(); }

    // Opened as the C run time opens the pictures that GetPicture loads: sharing reading,
    // writing and deleting, so a texture that a viewer, an editor or a virus scanner holds open
    // stays readable, and every entry point agrees on which files it can read.
    int Open(const char* name)
    {
        Close();
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
#ifdef _WIN32
        // The narrow form refuses names over MAX_PATH characters (Wine's does) where the run
        // time's fopen reads them: the name goes to the wide form, converted as the run time
        // converts it.
        const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
        if (length <= 0)
            return 0;
        const std::unique_ptr<wchar_t[]> wideName(new (std::nothrow) wchar_t[static_cast<std::size_t>(length)]);
        if (wideName == nullptr || MultiByteToWideChar(CP_ACP, 0, name, -1, wideName.get(), length) != length)
            return 0;
        handle =
            CreateFileW(wideName.get(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        handle = CreateFileA(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#endif
        return handle != INVALID_HANDLE_VALUE ? 1 : 0;
    }

    int Read(void* buffer, int count)
    {
        DWORD got = 0;
        if (handle == INVALID_HANDLE_VALUE || count <= 0 ||
            ReadFile(handle, buffer, static_cast<DWORD>(count), &got, nullptr) == 0)
            return 0;
        return static_cast<int>(got);
    }

    void Seek(int offset)
    {
        SetFilePointer(handle, offset, nullptr, FILE_CURRENT);
    }

    void Close()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// Bytes read from `offset` on, or -1 when the file cannot be opened.
int ReadFileAt(const char* name, int offset, void* buffer, int count)
{
    FileReader reader;
    if (reader.Open(name) == 0)
        return -1;
    reader.Seek(offset);
    return reader.Read(buffer, count);
}

}  // namespace

SPI_EXPORT int WINAPI GetPluginInfo(int index, char* buffer, int bufferLength)
{
    return CopyPluginInfo(kobranStrings, index, buffer, bufferLength);
}

SPI_EXPORT int WINAPI IsSupported(const char*, std::uintptr_t fileOrBytes)
{
    // A handle gives up to a header, of which the magic's 2 bytes must arrive.
    std::uint8_t bytes[ZitHeaderBytes] = {};
    return ReadFirstBytes(fileOrBytes, bytes, ZitHeaderBytes, 2) && IsZitMagic(bytes) ? 1 : 0;
}

// Only the 16-byte header is looked at. A file that cannot be opened or is shorter than a
// header, and bytes in memory whose length is below 16, answer 6 (the picture could not be
// read) with every field of the record 0; nothing is read past the bytes given.
SPI_EXPORT int WINAPI GetPictureInfo(const char* source, std::intptr_t offsetOrLength, unsigned flags,
                                     PictureInfo* info)
{
    if (info == nullptr)
        return LoadFailed;
    FillPictureInfo(*info, 0, 0, 0);
    if (source == nullptr)
        return LoadFailed;
    std::uint8_t bytes[ZitHeaderBytes] = {};
    if (IsMemoryInput(flags)) {
        if (offsetOrLength < ZitHeaderBytes)
            return LoadFailed;
        std::memcpy(bytes, source, sizeof bytes);
    } else if (ReadFileAt(source, 0, bytes, sizeof bytes) != ZitHeaderBytes) {
        return LoadFailed;
    }
    const ZitHeader header = ZitHeader::Parse(bytes);
    FillPictureInfo(*info, header.width, header.height, header.BytesPerColor() * 8);
    return Success;
}

SPI_EXPORT int WINAPI GetPicture(const char* source, std::intptr_t, unsigned flags, HLOCAL* header, HLOCAL* pixels,
                                 ProgressCallback progress, std::intptr_t hostValue)
{
    ZitImage image;
    return GetPictureFrame(image, source, flags, header, pixels, progress, hostValue);
}

SPI_EXPORT int WINAPI GetPreview(const char*, std::intptr_t, unsigned, HLOCAL*, HLOCAL*, ProgressCallback,
                                 std::intptr_t)
{
    return NotImplemented;
}
