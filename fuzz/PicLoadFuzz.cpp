// PicImage::Load of an arbitrary file, then every pixel through GetPixel, each held to a
// plain reading of the file (PicReference), and coordinates just outside the picture. LoadBytes
// of the same bytes (held by libFuzzer in a block of exactly their size) gives the same picture.
#include "fuzz/FuzzSupport.h"
#include "fuzz/PicReference.h"
#include "pic/PicImage.h"

#include <climits>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (PicReference::TooLargeToFuzz(data, size))
        return 0;
    const PicReference reference(data, size);
    PicImage image;
    const int loaded = image.Load(WriteInputFile(data, size));
    Require(loaded == (reference.Loads() ? 1 : 0), "Load disagrees with a plain reading of the file");
    PicImage fromBytes;
    Require(fromBytes.LoadBytes(data, size) == loaded, "LoadBytes and Load disagree");
    if (loaded == 0) {
        Require(image.Width() == 0 && image.Height() == 0, "a failed Load left a picture behind");
        return 0;
    }
    Require(image.Width() == reference.Width() && image.Height() == reference.Height(), "Load misread the size");
    Require(fromBytes.Width() == image.Width() && fromBytes.Height() == image.Height() &&
                fromBytes.ColorBits() == image.ColorBits(),
            "LoadBytes read another picture than Load");
    Require(image.ColorBits() == (reference.Alpha() ? 32 : 24), "Load misread the depth");
    Require(image.ColorKind() == (reference.Alpha() ? 8 : 0), "Load misread the colour kind");
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            Require(image.GetPixel(x, y, 0) == reference.Color(x, y), "a pixel is not the file's");
            Require(fromBytes.GetPixel(x, y, 0) == reference.Color(x, y), "a pixel LoadBytes read is not the file's");
        }
    }
    for (int y : {-1, image.Height(), INT_MAX})
        for (int x : {-1, 0, image.Width(), INT_MAX})
            Require(image.GetPixel(x, y, 0) == 0, "a pixel outside the picture has a colour");
    return 0;
}
