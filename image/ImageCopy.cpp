// The scaled copy every image offers: a rectangle of another image, sampled to the size of a
// rectangle of this one through the images' own pixel access.
#include "image/Image.h"

#include <algorithm>
#include <cstdint>

namespace {

bool InsideImage(int x, int y, int width, int height, const Image& image)
{
    return x >= 0 && y >= 0 && static_cast<std::int64_t>(x) + width <= image.Width() &&
           static_cast<std::int64_t>(y) + height <= image.Height();
}

}  // namespace

int Image::CopyFrom(int x, int y, int width, int height, const Image& source, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight)
{
    if (width < 0)
        width = Width();
    if (height < 0)
        height = Height();
    if (sourceWidth < 0)
        sourceWidth = source.Width();
    if (sourceHeight < 0)
        sourceHeight = source.Height();

    const int destinationPalette = PaletteCount();
    if (destinationPalette != 0 && source.PaletteCount() != destinationPalette)
        return 0;
    // A rectangle that reaches outside its image is refused whole rather than clipped:
    // a clipped copy would silently change the scale the caller asked for.
    if (!InsideImage(x, y, width, height, *this))
        return 0;
    // Every sampled source pixel lies within sourceWidth x sourceHeight of the origin, and a
    // source size of 0 still samples the origin itself.
    const bool samples = width > 0 && height > 0;
    if (samples && !InsideImage(sourceX, sourceY, std::max(sourceWidth, 1), std::max(sourceHeight, 1), source))
        return 0;

    const int raw = destinationPalette != 0 ? 1 : 0;
    // The running sums are i * sourceHeight and j * sourceWidth: kept wide, as they pass 2^31
    // for large pictures.
    std::int64_t rowSum = 0;
    for (int i = 0; i < height; ++i, rowSum += sourceHeight) {
        const int sourceRow = sourceY + static_cast<int>(rowSum / height);
        std::int64_t columnSum = 0;
        for (int j = 0; j < width; ++j, columnSum += sourceWidth) {
            const int sourceColumn = sourceX + static_cast<int>(columnSum / width);
            SetPixel(x + j, y + i, source.GetPixel(sourceColumn, sourceRow, raw), raw);
        }
    }
    for (int k = 0; k < destinationPalette; ++k)
        SetPaletteColor(k, source.GetPaletteColor(k));
    return 1;
}
