// How large a picture a file may announce for what it holds. A damaged or hostile file of a few
// bytes can announce tens of thousands of pixels a side; taken at its word, a viewer browsing a
// folder (or a thumbnailer meeting a download) pays gigabytes and seconds for a black picture.
// Each format says how many pixels the bytes it has could stand for; a picture announcing more
// is refused before its memory is taken.
#pragma once

#include <cstdint>

// 256 x 256: such a picture costs under a megabyte whatever the file holds, and a damaged
// small picture still shows what it can.
constexpr std::uint64_t AlwaysLoadedPixels = 65536;

// Whether a picture of `pixels` pixels may be loaded from a file whose bytes could stand for
// at most `pixelsTheFileCanHold`.
constexpr bool PictureFitsFile(std::uint64_t pixels, std::uint64_t pixelsTheFileCanHold)
{
    return pixels <= AlwaysLoadedPixels || pixels <= pixelsTheFileCanHold;
}
