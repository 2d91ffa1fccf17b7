/*
 * Reads a picture whole through the driver into one owned block, then copies rectangles out of it.
 * BlockHost asks the driver for the requested size once the picture is sized, takes its pixel
 * order from the caller's function, and allocates the block at the rows' width and height. Read
 * moves that block and the driver's attributes into the PictureBlock only after Pull succeeds.
 */
#include "image/PictureBlock.h"

#include <cstring>
#include <new>

namespace {

// The rows go into a block of their own.
class BlockHost final : public PictureHost {
public:
    BlockHost(int width, int height, PixelOrder (*orderOf)(bool, int)) : width(width), height(height), orderOf(orderOf)
    {
    }

    bool Sized(PictureDriver& driver) override
    {
        // Request ignores a format without levels and any size not above 0, so a 0 x 0 request
        // gets the picture itself.
        driver.Request(width, height);
        return true;
    }
    PixelOrder Order(const PictureDriver& driver) const override
    {
        return orderOf(driver.HasAlpha(), driver.PaletteEntries());
    }
    bool Allocate(const PictureDriver& driver, RowTarget& target) override
    {
        // The driver's ceiling has bounded the block well within what a 32-bit process addresses.
        const std::size_t stride = static_cast<std::size_t>(driver.RowsWidth()) * PixelOrderBytes(Order(driver));
        // A failed nothrow allocation leaves the block null, and the false return makes the driver
        // refuse with NoMemory.
        block.reset(new (std::nothrow) std::uint8_t[stride * static_cast<std::size_t>(driver.RowsHeight())]);
        target = {block.get(), stride, Order(driver)};
        return block != nullptr;
    }

    std::unique_ptr<std::uint8_t[]> block;

private:
    int width;
    int height;
    PixelOrder (*orderOf)(bool, int);
};

}  // namespace

Refusal PictureBlock::Read(PictureDriver& driver, PictureSource& source, int requestWidth, int requestHeight,
                           PixelOrder (*orderOf)(bool hasAlpha, int paletteEntries))
{
    *this = PictureBlock();
    BlockHost host(requestWidth, requestHeight, orderOf);
    // A pull that fails without naming a refusal is reported as damaged.
    if (!driver.Pull(source, host))
        return driver.Refused() == Refusal::None ? Refusal::Damaged : driver.Refused();
    pixels = std::move(host.block);
    width = driver.RowsWidth();
    height = driver.RowsHeight();
    hasAlpha = driver.HasAlpha();
    order = host.Order(driver);
    paletteEntries = driver.PaletteEntries();
    driver.CopyPalette(palette);
    return Refusal::None;
}

CopyResult PictureBlock::Copy(const PixelRect& rect, std::uint64_t stride, std::uint64_t bufferBytes,
                              std::uint8_t* out) const
{
    // Subtracting rather than adding keeps the bound from overflowing. For example, width 100, x
    // 90 and rect width 20 give 90 > 80, so the rectangle is refused.
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x > width - rect.width ||
        rect.y > height - rect.height)
        return CopyResult::BadRectangle;
    if (rect.width == 0 || rect.height == 0)
        return CopyResult::Copied;
    const std::uint64_t bytesPerPixel = static_cast<std::uint64_t>(PixelBytes());
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(rect.width) * bytesPerPixel;
    if (stride < rowBytes)
        return CopyResult::BadStride;
    // The last row needs only its own bytes, not a whole stride. Both factors are below 2^32.
    const std::uint64_t rows = static_cast<std::uint64_t>(rect.height);
    // Dividing first keeps stride times rows from overflowing. For example, stride 400, rows 3 and
    // rowBytes 300 need 400 * 2 + 300 = 1100 bytes.
    if (stride > (UINT64_MAX - rowBytes) / rows || stride * (rows - 1) + rowBytes > bufferBytes)
        return CopyResult::SmallBuffer;
    const std::size_t pictureStride = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    const std::uint8_t* from = pixels.get() + static_cast<std::size_t>(rect.y) * pictureStride +
                               static_cast<std::size_t>(rect.x) * static_cast<std::size_t>(bytesPerPixel);
    // Whole rows laid out as the block lays them are one copy.
    if (rowBytes == pictureStride && stride == pictureStride) {
        std::memcpy(out, from, static_cast<std::size_t>(rows * rowBytes));
        return CopyResult::Copied;
    }
    // The source advances by the block's own stride, the output by the caller's.
    for (std::uint64_t y = 0; y < rows; ++y, from += pictureStride, out += stride)
        std::memcpy(out, from, static_cast<std::size_t>(rowBytes));
    return CopyResult::Copied;
}
