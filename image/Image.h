// The abstract picture of the library. Every operation on a picture, memory and file
// access included, is virtual, so the shared code (picture export, scaled copy) works on
// any concrete image. Operations return 1 for success and 0 for failure; nothing throws.
#pragma once

#include "image/BitmapRows.h"

#include <cstdint>

class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    virtual ~Image() = default;

    virtual int Create(int colorBits, int colorKind, int paletteCount, int indexBits, int width, int height, int extra,
                       int flags) = 0;
    virtual int Load(const char* path) = 0;
    virtual int Save(const char* path) = 0;
    virtual std::uint32_t GetPixel(int x, int y, int raw) const = 0;
    virtual void SetPixel(int x, int y, std::uint32_t value, int raw) = 0;
    virtual std::uint32_t GetPaletteColor(int index) const = 0;
    virtual void SetPaletteColor(int index, std::uint32_t color) = 0;
    virtual void Release() = 0;

    virtual int Width() const { return width; }
    virtual int Height() const { return height; }
    virtual int ColorBits() const { return colorBits; }
    virtual int ColorKind() const { return colorKind; }
    virtual int PaletteCount() const { return paletteCount; }
    virtual int PixelBits() const { return pixelBits; }

    virtual int CopyFrom(int x, int y, int width, int height, const Image& source, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight);
    // Writes `height` rows of `width` pixels (the host's size, which bounds every write), the
    // top row first, into the plug-ins' bitmap, telling `observer` after each row: false when it
    // stopped them. Pixels outside the picture are written as 0. This one reads GetPixel; a
    // concrete image writes its rows straight from its own pixels.
    virtual bool WriteRows(const BitmapTarget& bitmap, int width, int height, RowObserver& observer) const;
    virtual std::uint32_t DecodeColor(std::uint32_t value, int colorBits, int colorKind) const;
    virtual std::uint32_t EncodeColor(std::uint32_t color, int colorBits, int colorKind) const;

    virtual void* AllocBlock(int size);
    virtual void FreeBlock(void* block);

    // One process-wide stream, shared by all images: at most one file is open at a time.
    virtual int OpenRead(const char* path);
    // Begins replacing the file: the stream writes a temporary beside it, and the file itself is
    // untouched until CloseFile. 0, with nothing created, for a file the user could not write.
    virtual int OpenWrite(const char* path);
    // 1, or 0 when closing the open stream failed. A written file takes the temporary's place
    // only when every WriteBlock and the close succeeded; otherwise it is left as it was.
    virtual int CloseFile();
    virtual int FileSize();
    virtual int ReadBlock(void* buffer, int size);
    virtual int WriteBlock(const void* buffer, int size);

    // The system's code (errno, or GetLastError on Windows) of why this image's last OpenWrite,
    // WriteBlock or CloseFile of a written file failed; 0 after a successful OpenWrite. Kept per
    // image, so that a thread learns of its own failures only.
    int FileError() const { return fileError; }

protected:
    // Attributes for concrete classes that rely on the default accessors; the base leaves them unset.
    int width;
    int height;
    int colorBits;
    int colorKind;
    int paletteCount;
    int pixelBits;

private:
    int fileError = 0;
};
