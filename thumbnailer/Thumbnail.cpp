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

// Pixels of rows `width` x `height`, `channels` a pixel, averaged in blocks into `toWidth` x
// `toHeight` pixels, at most as many: a box filter over blocks of whole pixels (output column x
// takes the columns from x * width / toWidth on, rows likewise), colour weighted by alpha when
// there is alpha. The rows of a block are summed column by column first, a loop the compiler
// turns into vector adds, then the columns of the sums: about an instruction a byte of the
// large picture, where a general filter costs tens. Exact where the sides are whole multiples,
// the common case of power-of-two pictures.
class BoxReduction {
public:
    BoxReduction(int width, int height, int channels, int toWidth, int toHeight)
        : width(width), height(height), channels(channels), toWidth(toWidth), toHeight(toHeight)
    {
    }

    std::unique_ptr<std::uint8_t[]> Reduce(const std::uint8_t* rows) const
    {
        const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
        std::unique_ptr<std::uint8_t[]> reduced = NewRows(toWidth, toHeight, channels);
        // A block's column sums fit 32 bits: at most 16384 rows of 255 x 255.
        std::unique_ptr<std::uint32_t[]> sums(new (std::nothrow) std::uint32_t[rowBytes]);
        if (reduced == nullptr || sums == nullptr)
            return nullptr;
        for (int y = 0; y < toHeight; ++y) {
            const int top = Start(y, height, toHeight);
            const int bottom = Start(y + 1, height, toHeight);
            std::fill_n(sums.get(), rowBytes, 0);
            for (int row = top; row < bottom; ++row) {
                const std::uint8_t* pixels = rows + row * rowBytes;
                if (channels == 3)
                    AddRow(pixels, rowBytes, sums.get());
                else
                    AddWeightedRow(pixels, sums.get());
            }
            StoreRow(sums.get(), bottom - top, reduced.get() + static_cast<std::size_t>(y) * toWidth * channels);
        }
        return reduced;
    }

private:
    // The first of the `side` pixels that output pixel `at` of `toSide` takes.
    static int Start(int at, int side, int toSide)
    {
        return static_cast<int>(static_cast<std::int64_t>(at) * side / toSide);
    }

    static void AddRow(const std::uint8_t* __restrict pixels, std::size_t count, std::uint32_t* __restrict sums)
    {
        for (std::size_t i = 0; i < count; ++i)
            sums[i] += pixels[i];
    }

    // Colour multiplied by alpha, and alpha: the weights of the colour.
    void AddWeightedRow(const std::uint8_t* __restrict pixels, std::uint32_t* __restrict sums) const
    {
        for (int x = 0; x < width; ++x, pixels += 4, sums += 4) {
            const std::uint32_t alpha = pixels[3];
            sums[0] += pixels[0] * alpha;
            sums[1] += pixels[1] * alpha;
            sums[2] += pixels[2] * alpha;
            sums[3] += alpha;
        }
    }

    void StoreRow(const std::uint32_t* sums, int rowCount, std::uint8_t* out) const
    {
        for (int x = 0; x < toWidth; ++x, out += channels) {
            const int left = Start(x, width, toWidth);
            const int right = Start(x + 1, width, toWidth);
            std::uint64_t total[4] = {};
            for (int column = left; column < right; ++column) {
                for (int c = 0; c < channels; ++c)
                    total[c] += sums[static_cast<std::size_t>(column) * channels + c];
            }
            const std::uint64_t count = static_cast<std::uint64_t>(right - left) * rowCount;
            // Without alpha every pixel weighs the same; with it, its alpha.
            const std::uint64_t weights = channels == 4 ? total[3] : count;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(weights == 0 ? 0 : (total[c] + weights / 2) / weights);
            if (channels == 4)
                out[3] = static_cast<std::uint8_t>((weights + count / 2) / count);
        }
    }

    int width;
    int height;
    int channels;
    int toWidth;
    int toHeight;
};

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
    // The level read is at least as large as the thumbnail. Blocks of whole pixels are averaged
    // first, to the whole multiple of the thumbnail's size nearest above it; the filter does the
    // rest from that picture of less than twice the thumbnail's sides. Colour is weighted by
    // alpha both times, so a transparent pixel's colour does not bleed into its neighbours.
    int reducedWidth = rowsWidth;
    int reducedHeight = rowsHeight;
    if (rowsWidth / width >= 2 || rowsHeight / height >= 2) {
        reducedWidth = rowsWidth / (rowsWidth / width);
        reducedHeight = rowsHeight / (rowsHeight / height);
        rows = BoxReduction(rowsWidth, rowsHeight, channels, reducedWidth, reducedHeight).Reduce(rows.get());
    }
    if (rows != nullptr && (reducedWidth != width || reducedHeight != height)) {
        std::unique_ptr<std::uint8_t[]> scaled = NewRows(width, height, channels);
        if (scaled != nullptr && StbResize(rows.get(), reducedWidth, reducedHeight, scaled.get(), width, height,
                                           channels, ThumbnailFilter, false, alpha) == 0)
            scaled.reset();
        rows = std::move(scaled);
    }
    if (rows == nullptr) {
        error = "no memory to scale the picture";
        return false;
    }
    thumbnail.width = width;
    thumbnail.height = height;
    thumbnail.channels = channels;
    thumbnail.rows = std::move(rows);
    return true;
}
