/*
 * Decode restarts the driver, requests a level, admits the rows in WIC's pixel order, and reads
 * them into one block that the DecodedPicture then owns. Open reads only the header, and Info
 * reports a level's size without reading. Copy checks every bound of a rectangle before copying
 * its rows out.
 */
#include "wic/WicPicture.h"

#include <cstdint>
#include <cstring>
#include <new>

Refusal PictureFile::Open(PictureSource& source)
{
    driver.ReadSize(source);
    return driver.Refused();
}

PictureShape PictureFile::Info(RowsRequest request)
{
    driver.Restart();
    driver.Request(request.width, request.height);
    return {driver.Width(), driver.Height(), driver.HasAlpha(), driver.RowsWidth(), driver.RowsHeight()};
}

Refusal PictureFile::Decode(PictureSource& source, RowsRequest request, DecodedPicture& picture)
{
    // Emptied first, so that a refused decode leaves no earlier pixels behind.
    picture = DecodedPicture();
    if (!driver.Restart())
        return driver.Refused();
    driver.Request(request.width, request.height);
    const bool alpha = driver.HasAlpha();
    const PixelOrder order = WicPixelOrder(alpha);
    if (!driver.ReadAdmission(source, order))
        return driver.Refused();
    // The driver's ceiling has bounded the block well within what a 32-bit process addresses.
    const std::size_t stride = static_cast<std::size_t>(driver.RowsWidth()) * PixelOrderBytes(order);
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow)
                                              std::uint8_t[stride * static_cast<std::size_t>(driver.RowsHeight())]);
    if (block == nullptr) {
        driver.Refuse(Refusal::NoMemory);
        return Refusal::NoMemory;
    }
    driver.Start(RowTarget{block.get(), stride, order});
    if (!driver.ReadRows(source))
        return driver.Refused() == Refusal::None ? Refusal::Damaged : driver.Refused();
    // The block is handed over only after every row was read.
    picture.pixels = std::move(block);
    picture.width = driver.RowsWidth();
    picture.height = driver.RowsHeight();
    picture.hasAlpha = alpha;
    return Refusal::None;
}

CopyResult DecodedPicture::Copy(const PixelRect& rect, std::uint64_t stride, std::uint64_t bufferBytes,
                                std::uint8_t* out) const
{
    // Comparing against width minus rect.width avoids overflowing a sum: a width of 100 with x 90
    // and rect width 20 gives 90 > 80, so BadRectangle.
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x > width - rect.width ||
        rect.y > height - rect.height)
        return CopyResult::BadRectangle;
    // An empty rectangle returns here, which also keeps rows - 1 and the division below from
    // meeting zero.
    if (rect.width == 0 || rect.height == 0)
        return CopyResult::Copied;
    const std::uint64_t bytesPerPixel = static_cast<std::uint64_t>(PixelBytes());
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(rect.width) * bytesPerPixel;
    if (stride < rowBytes)
        return CopyResult::BadStride;
    // The last row needs only its own bytes, not a whole stride. Both factors are below 2^32.
    const std::uint64_t rows = static_cast<std::uint64_t>(rect.height);
    // The first test keeps stride times rows from overflowing. A stride of 400 with 300-byte rows
    // over 3 rows needs 400 * 2 + 300 = 1100 bytes.
    if (stride > (UINT64_MAX - rowBytes) / rows || stride * (rows - 1) + rowBytes > bufferBytes)
        return CopyResult::SmallBuffer;
    const std::size_t pictureStride = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    const std::uint8_t* from = pixels.get() + static_cast<std::size_t>(rect.y) * pictureStride +
                               static_cast<std::size_t>(rect.x) * static_cast<std::size_t>(bytesPerPixel);
    // The source steps by the picture's own stride and the output by the caller's.
    for (std::uint64_t y = 0; y < rows; ++y, from += pictureStride, out += stride)
        std::memcpy(out, from, static_cast<std::size_t>(rowBytes));
    return CopyResult::Copied;
}
