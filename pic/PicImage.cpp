#include "pic/PicImage.h"

#include <algorithm>
#include <cstdint>

PicImage::~PicImage()
{
    Release();
}

int PicImage::Load(const char* path)
{
    // A picture already loaded is given back rather than leaked.
    Release();
    if (OpenRead(path) == 0)
        return 0;
    const int fileSize = FileSize();
    // Too short for the header (or of no size it can tell): no picture, and nothing allocated.
    if (fileSize < PicHeaderBytes) {
        CloseFile();
        return 0;
    }
    fileBuffer = static_cast<std::uint8_t*>(AllocBlock(fileSize));
    if (fileBuffer == nullptr) {
        CloseFile();
        return 0;
    }
    // A file that does not deliver the bytes it announced is not decoded from a part-filled buffer.
    const int read = ReadBlock(fileBuffer, fileSize);
    CloseFile();
    if (read == 0 || !DecodePicture(fileBuffer, static_cast<std::size_t>(fileSize))) {
        Release();
        return 0;
    }
    return 1;
}

int PicImage::LoadBytes(const std::uint8_t* bytes, std::size_t length)
{
    Release();
    if (!DecodePicture(bytes, length)) {
        Release();
        return 0;
    }
    return 1;
}

int PicImage::ReadLayout(const char* path, PicLayout& layout)
{
    if (OpenRead(path) == 0)
        return 0;
    const int fileSize = FileSize();
    // Load refuses the same short files, and reads these bytes as the start of the whole file:
    // a file that reads at all reads on to the end it announced.
    std::uint8_t start[PicLayoutMaxBytes];
    const int count = std::min(fileSize, PicLayoutMaxBytes);
    const bool read = fileSize >= PicHeaderBytes && ReadBlock(start, count) != 0;
    CloseFile();
    const bool loads = read && ReadPicLayout(start, static_cast<std::size_t>(count), layout) &&
                       PicFileCanHoldPicture(layout.header, fileSize);
    return loads ? 1 : 0;
}

bool PicImage::DecodePicture(const std::uint8_t* bytes, std::size_t size)
{
    // Bytes too few for the header are refused here as Load refuses such a file.
    PicLayout layout;
    const auto fileBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX));
    if (!ReadPicLayout(bytes, size, layout) || !PicFileCanHoldPicture(layout.header, fileBytes))
        return false;
    pixelBuffer = static_cast<std::uint8_t*>(AllocBlock(layout.pixelBytes));
    if (pixelBuffer == nullptr)
        return false;
    const std::size_t scanLinesAt = layout.ScanLinesAt();
    // AllocBlock hands out zeroed blocks, as DecodePackets wants them.
    DecodePackets(pixelBuffer, layout.packets, bytes + scanLinesAt, size - scanLinesAt, layout.header.width,
                  layout.header.height);
    pictureWidth = layout.header.width;
    pictureHeight = layout.header.height;
    pictureColorKind = layout.ColorKind();
    pictureBits = layout.PixelBits();
    return true;
}

void PicImage::Release()
{
    if (fileBuffer != nullptr)
        FreeBlock(fileBuffer);
    if (pixelBuffer != nullptr)
        FreeBlock(pixelBuffer);
    fileBuffer = nullptr;
    pixelBuffer = nullptr;
    pictureWidth = pictureHeight = pictureColorKind = pictureBits = 0;
}
