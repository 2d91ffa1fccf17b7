/*
 * Gives a GetPicture's two local-memory blocks back to the system and writes them out as a BMP
 * file. Each block is locked here at most once, on first use, and the pointer is kept with it.
 * Release then unlocks once for that lock, if any, and once for the lock the plug-in handed over,
 * then frees the block. WriteBmp puts a 14-byte file header before both blocks.
 */
#include "host/Bitmap.h"

#include "platform/OutputFile.h"

namespace {

// Null when the block was never handed over; otherwise the pointer from the first lock is reused.
const std::uint8_t* Lock(HLOCAL block, const std::uint8_t*& bytes)
{
    if (bytes == nullptr && block != nullptr)
        bytes = static_cast<const std::uint8_t*>(LocalLock(block));
    return bytes;
}

// The plug-in hands each block over locked once; a lock taken here comes on top of that.
void GiveBack(HLOCAL& block, const std::uint8_t*& bytes)
{
    if (block == nullptr)
        return;
    if (bytes != nullptr)
        LocalUnlock(block);
    // This unlock balances the lock the block arrived with.
    LocalUnlock(block);
    LocalFree(block);
    block = nullptr;
    bytes = nullptr;
}

}  // namespace

const std::uint8_t* BitmapBlocks::HeaderBytes()
{
    return Lock(header, headerBytes);
}

const std::uint8_t* BitmapBlocks::PixelBytes()
{
    return Lock(pixels, pixelBytes);
}

void BitmapBlocks::Release()
{
    GiveBack(header, headerBytes);
    GiveBack(pixels, pixelBytes);
}

bool WriteBmp(const std::string& path, BitmapBlocks& bitmap, std::string& error)
{
    constexpr std::uint32_t FileHeaderBytes = 14;
    // The pixel block's length comes from the header's own image-size field, so the file holds
    // exactly what the plug-in declared.
    const std::uint32_t pixelBytes = bitmap.Header().ImageBytes();
    std::uint8_t fileHeader[FileHeaderBytes] = {'B', 'M'};
    StoreU32Le(fileHeader + 2, FileHeaderBytes + BitmapHeaderBytes + pixelBytes);  // the file's size
    StoreU32Le(fileHeader + 10, FileHeaderBytes + BitmapHeaderBytes);              // where the rows start
    return WriteOutputFile(
        path,
        {{fileHeader, sizeof fileHeader}, {bitmap.HeaderBytes(), BitmapHeaderBytes}, {bitmap.PixelBytes(), pixelBytes}},
        error);
}
