// The ZIT gdk-pixbuf loader's target: PixbufLoaderFuzz.cpp, with the ZIT loader linked.
#include "fuzz/PixbufLoaderFuzz.h"
#include "fuzz/ZitInput.h"

bool PixbufInputTooLarge(const std::uint8_t* data, std::size_t size)
{
    return LoadAllocatesOver(InputZitHeader(data, size), size, std::int64_t{1} << 20);
}
