#include "thumbnailer/Thumbnail.h"

#include "pic/PicStream.h"
#include "resize/StbResize.h"
#include "zit/ZitStream.h"

#include <algorithm>
#include <new>

namespace {

// The formats a thumbnail is made of, tried in turn by their magic.
const PictureFormat* const thumbnailFormats[] = {&zitPictureFormat, &picPictureFormat};

// A triangle filter: every pixel of the picture lends to the thumbnail (no detail dropped, as
// sampling the nearest would), at a fraction of the cost of a wider filter.
constexpr int ThumbnailFilter = 1;

int Proportional(int side, int size, int longer)
{
    const std::int64_t scaled = (static_cast<std::int64_t>(side) * size + longer / 2) / longer;
    return static_cast<int>(std::max<std::int64_t>(scaled, 1));
}

std::unique_ptr<std::uint8_t[]> NewRows(int width, int height, int channels)
{
    // At most the ceiling's pixels at 4 bytes: no overflow in 64 bits.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * channels;
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

}  // namespace

void FitThumbnail(int width, int height, int size, int& fittedWidth, int& fittedHeight)
{
    fittedWidth = width;
    fittedHeight = height;
    if (width <= size && height <= size)
        return;
    if (width >= height) {
        fittedWidth = size;
        fittedHeight = Proportional(height, size, width);
    } else {
        fittedHeight = size;
        fittedWidth = Proportional(width, size, height);
    }
}

bool ThumbnailReader::Open(PictureSource& picture, std::string& error)
{
    source = &picture;
    for (const PictureFormat* format : thumbnailFormats) {
        // The first format reads from the start; another needs the start again.
        if (driver != nullptr && !source->Seek(0)) {
            error = "cannot read the file again from its start";
            return false;
        }
        driver.reset(new (std::nothrow) PictureDriver(*format));
        if (driver == nullptr) {
            error = "no memory to read the picture";
            return false;
        }
        if (driver->ReadSize(*source))
            return true;
        if (driver->Refused() != Refusal::NotThisFormat) {
            error = driver->Reason();
            return false;
        }
    }
    error = "neither a ZIT texture nor a PIC picture";
    return false;
}

bool ThumbnailReader::Read(int size, Thumbnail& thumbnail, std::string& error)
{
    int width = 0;
    int height = 0;
    FitThumbnail(driver->Width(), driver->Height(), size, width, height);
    driver->Request(width, height);
    const bool alpha = driver->HasAlpha();
    const int channels = alpha ? 4 : 3;
    const PixelOrder order = alpha ? PixelOrder::Rgba : PixelOrder::Rgb;
    if (!driver->ReadAdmission(*source, order)) {
        error = driver->Reason();
        return false;
    }
    const int rowsWidth = driver->RowsWidth();
    const int rowsHeight = driver->RowsHeight();
    std::unique_ptr<std::uint8_t[]> rows = NewRows(rowsWidth, rowsHeight, channels);
    if (rows == nullptr) {
        driver->Refuse(Refusal::NoMemory);
        error = driver->Reason();
        return false;
    }
    driver->Start({rows.get(), static_cast<std::size_t>(rowsWidth) * channels, order});
    if (!driver->ReadRows(*source)) {
        error = driver->Reason();
        return false;
    }
    // The level read is at least as large as the thumbnail: the filter does the rest. Colour is
    // weighted by alpha, so a transparent pixel's colour does not bleed into its neighbours.
    if (rowsWidth != width || rowsHeight != height) {
        std::unique_ptr<std::uint8_t[]> scaled = NewRows(width, height, channels);
        if (scaled == nullptr || StbResize(rows.get(), rowsWidth, rowsHeight, scaled.get(), width, height, channels,
                                           ThumbnailFilter, false, alpha) == 0) {
            error = "no memory to scale the picture";
            return false;
        }
        rows = std::move(scaled);
    }
    thumbnail.width = width;
    thumbnail.height = height;
    thumbnail.channels = channels;
    thumbnail.rows = std::move(rows);
    return true;
}
