/*
 * Scales a level of packed colours with a filter, and keeps the share of texels an alpha test
 * passes steady from level to level. ResizeLevel unpacks the source into RGBA bytes, has the stb
 * resizer filter them into a second buffer, and packs the result into the scaled level.
 * AlphaCoverage measures that share at a threshold. KeepAlphaCoverage searches for the alpha
 * factor whose share comes nearest a given one, then rewrites alpha alone.
 */
#include "tools/zit/Resample.h"

#include "image/ColorCodec.h"
#include "resize/StbResize.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// RGBA bytes, the order stb_image_resize reads (alpha last).
std::unique_ptr<std::uint8_t[]> RgbaBytes(const ColorLevel& level)
{
    // Four bytes a texel. The pointer is null when allocation fails, and ResizeLevel turns that
    // into false.
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[level.Count() * 4]);
    if (bytes == nullptr)
        return bytes;
    for (std::size_t i = 0; i < level.Count(); ++i) {
        for (int c = 0; c < 4; ++c)
            bytes[i * 4 + c] = static_cast<std::uint8_t>(Channel(level.colors[i], c));
    }
    return bytes;
}

}  // namespace

bool ResizeLevel(const ColorLevel& source, int width, int height, const ResampleSettings& settings, ColorLevel& scaled)
{
    const std::unique_ptr<std::uint8_t[]> input = RgbaBytes(source);
    if (input == nullptr || !scaled.Allocate(width, height))
        return false;
    std::unique_ptr<std::uint8_t[]> output(new (std::nothrow) std::uint8_t[scaled.Count() * 4]);
    if (output == nullptr || StbResize(input.get(), source.width, source.height, output.get(), width, height, 4,
                                       static_cast<int>(settings.filter), settings.linear, settings.alphaWeighted) == 0)
        return false;
    for (std::size_t i = 0; i < scaled.Count(); ++i) {
        const std::uint8_t* at = output.get() + i * 4;
        // The resizer's bytes run red, green, blue, alpha, so at[3], the alpha byte, goes first to
        // PackColor.
        scaled.colors[i] = PackColor(at[3], at[0], at[1], at[2]);
    }
    return true;
}

double AlphaCoverage(const ColorLevel& level, int threshold)
{
    if (level.Count() == 0)
        return 0;
    std::size_t covered = 0;
    for (std::size_t i = 0; i < level.Count(); ++i)
        covered += Channel(level.colors[i], 3) >= threshold ? 1 : 0;
    return static_cast<double>(covered) / static_cast<double>(level.Count());
}

namespace {

int ScaledAlpha(int alpha, double scale)
{
    // Rounds half up and caps at 255. Alpha 100 at scale 1.5 gives floor(150.5) = 150; alpha 200
    // gives 300, capped to 255.
    return static_cast<int>(std::min(255.0, std::floor(alpha * scale + 0.5)));
}

double ScaledCoverage(const ColorLevel& level, int threshold, double scale)
{
    std::size_t covered = 0;
    for (std::size_t i = 0; i < level.Count(); ++i)
        covered += ScaledAlpha(Channel(level.colors[i], 3), scale) >= threshold ? 1 : 0;
    // An empty level is not guarded here because KeepAlphaCoverage returns before calling this for
    // one.
    return static_cast<double>(covered) / static_cast<double>(level.Count());
}

}  // namespace

void KeepAlphaCoverage(ColorLevel& level, int threshold, double share)
{
    if (level.Count() == 0 || threshold <= 0)
        return;
    // Coverage grows with the scale: halve the range of scales until it pins the one whose
    // coverage is nearest the share. A factor of 255 lifts any alpha of 1 to full.
    double low = 0;
    double high = 255;
    // Thirty-two halvings narrow the 0 to 255 range to about 6e-8, far finer than the step one
    // alpha unit makes.
    for (int step = 0; step < 32; ++step) {
        const double middle = (low + high) / 2;
        if (ScaledCoverage(level, threshold, middle) < share)
            low = middle;
        else
            high = middle;
    }
    // Coverage jumps in steps, so both ends are tried: the end just below the share may lie nearer
    // to it than the end just above.
    const double scale = std::abs(ScaledCoverage(level, threshold, low) - share) <
                                 std::abs(ScaledCoverage(level, threshold, high) - share)
                             ? low
                             : high;
    for (std::size_t i = 0; i < level.Count(); ++i) {
        const std::uint32_t color = level.colors[i];
        // Red, green and blue are kept, and the top byte, the alpha, is replaced by the scaled
        // one.
        level.colors[i] =
            (color & 0x00FFFFFF) | (static_cast<std::uint32_t>(ScaledAlpha(Channel(color, 3), scale)) << 24);
    }
}
