// The ZIT gdk-pixbuf loader's target: PixbufLoaderFuzz.cpp, with the ZIT loader linked and
// KOBRAN's ZitImage as the decoding it must equal.
#include "fuzz/PixbufLoaderFuzz.h"
#include "fuzz/ZitInput.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

namespace {

// The texture every Plugin function reads; LoadWithPlugin refills it for each input, so the others
// answer for the last bytes loaded.
ZitImage image;
// The level PluginPixel reads; PluginSelectSize sets it.
int selectedLevel = 0;

}  // namespace

bool PixbufInputTooLarge(const std::uint8_t* data, std::size_t size)
{
    // Inputs whose load would take a pixel block of more than 2^20 bytes are skipped.
    return LoadAllocatesOver(InputZitHeader(data, size), size, std::int64_t{1} << 20);
}

bool LoadWithPlugin(const std::uint8_t* data, std::size_t size)
{
    // Reset first, so a level chosen for an earlier input never carries over.
    selectedLevel = 0;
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
    return ColorLayoutHasAlpha(image.ColorBits(), image.ColorKind());
}

bool PluginSelectSize(int width, int height)
{
    // Level 0 is always tried, even without a stored chain; later levels only while stored.
    for (int level = 0; level == 0 || image.LevelStored(level); ++level) {
        int levelWidth = 0;
        int levelHeight = 0;
        image.Header().LevelDimensions(level, levelWidth, levelHeight);
        if (levelWidth == width && levelHeight == height) {
            selectedLevel = level;
            return true;
        }
    }
    return false;
}

std::uint32_t PluginPixel(int x, int y)
{
    return ShownColor(image.GetLevelPixel(selectedLevel, x, y, 0), image.ColorBits(), image.ColorKind());
}
