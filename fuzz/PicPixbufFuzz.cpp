// The PIC gdk-pixbuf loader's target: PixbufLoaderFuzz.cpp, with the PIC loader linked and
// DESMOL's PicImage as the decoding it must equal.
#include "fuzz/PicReference.h"
#include "fuzz/PixbufLoaderFuzz.h"
#include "pic/PicImage.h"

namespace {

PicImage image;

}  // namespace

bool PixbufInputTooLarge(const std::uint8_t* data, std::size_t size)
{
    return PicReference::TooLargeToFuzz(data, size);
}

bool LoadWithPlugin(const std::uint8_t* data, std::size_t size)
{
    return image.LoadBytes(data, size) != 0;
}

int PluginWidth()
{
    return image.Width();
}

int PluginHeight()
{
    return image.Height();
}

bool PluginHasAlpha()
{
    return image.PixelBits() == 32;
}

bool PluginSelectSize(int width, int height)
{
    return width == image.Width() && height == image.Height();
}

std::uint32_t PluginPixel(int x, int y)
{
    return image.GetPixel(x, y, 0);
}
