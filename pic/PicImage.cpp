#include "pic/PicImage.h"

#include "pic/PicDecoder.h"

PicImage::~PicImage()
{
    Release();
}

int PicImage::Load(const char* path)
{
    // A picture already held is given back rather than leaked.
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
    if (read == 0 || !DecodePicture(fileSize)) {
        Release();
        return 0;
    }
    return 1;
}

bool PicImage::DecodePicture(int fileSize)
{
    ByteReader reader(fileBuffer, static_cast<std::size_t>(fileSize));
    PicHeader header;
    PicPacketList packets;
    std::int32_t pixelBytes = 0;
    // The packet list is checked before the pixel buffer is allocated; so is the size, and so
    // is whether the file could stand for a picture that large.
    if (!ReadPicHeader(reader, header) || !ReadPacketList(reader, packets) ||
        !PicFileCanHoldPicture(header, fileSize) || !PicPixelBytes(header.width, header.height, pixelBytes))
        return false;
    pixelBuffer = static_cast<std::uint8_t*>(AllocBlock(pixelBytes));
    if (pixelBuffer == nullptr)
        return false;
    const auto scanLines = static_cast<std::size_t>(fileSize - PicHeaderBytes);
    // AllocBlock hands out zeroed blocks: what the file leaves 0 need not be written.
    if (DecodePackets(pixelBuffer, fileBuffer + PicHeaderBytes, scanLines, header.width, header.height, true) < 0)
        return false;
    pictureWidth = header.width;
    pictureHeight = header.height;
    // Depth follows the alpha channel, wherever a packet carries it.
    const bool alpha = packets.CarriesAlpha();
    pictureColorKind = alpha ? 8 : 0;
    pictureBits = alpha ? 32 : 24;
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
