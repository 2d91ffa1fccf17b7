// How large a picture a file may announce for what it holds. A damaged or hostile file of a few
// bytes can announce tens of thousands of pixels a side; taken at its word, a viewer browsing a
// folder (or a thumbnailer meeting a download) pays gigabytes and seconds for a black picture.
// The rule bounds what a picture costs, not what it is: a picture whose decoding costs little
// always loads, however few bytes stand for it (a flat picture of long runs, a truncated
// texture). Beyond that each format says how many pixels the bytes it has could stand for, and
// a picture announcing more is refused before its memory is taken.
#pragma once

#include <cstdint>

// 64 MiB: what decoding a picture may cost (its decoded pixels and the bitmap a plug-in hands
// its host, or the pixbuf a desktop loader fills) whatever the file holds. Filling that much
// takes well under a second, so a file of a few bytes never costs more than this and a second.
constexpr std::uint64_t AlwaysLoadedCost = std::uint64_t{64} << 20;

// Whether a picture of `pixels` pixels, costing `cost` bytes to decode, may be loaded from a
// file whose bytes could stand for at most `pixelsTheFileCanHold`.
constexpr bool PictureFitsFile(std::uint64_t cost, std::uint64_t pixels, std::uint64_t pixelsTheFileCanHold)
{
    return cost <= AlwaysLoadedCost || pixels <= pixelsTheFileCanHold;
}
