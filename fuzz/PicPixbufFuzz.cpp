// The PIC gdk-pixbuf loader's target: PixbufLoaderFuzz.cpp, with the PIC loader linked.
#include "fuzz/PicReference.h"
#include "fuzz/PixbufLoaderFuzz.h"

bool PixbufInputTooLarge(const std::uint8_t* data, std::size_t size)
{
    return PicReference::TooLargeToFuzz(data, size);
}
