// `zit import` of an arbitrary file taken for a picture, into a texture of the format the
// input's last byte chooses (with a mipmap chain when its bit 4 is set; dithered when bit 5 is;
// filtered mipmaps in linear light when bit 6 is; alpha coverage kept and the picture scaled with
// a filter when bit 7 is). When the tool succeeds with none of the options of bits 5 to 7, the
// texture it wrote must hold the picture's colours narrowed to the format's layout, exactly,
// unless they were more than the palette holds; with them, it must have the size asked for and
// name no palette entry it lacks. The input's own bytes choose the container (a PNG signature,
// a BMP's "BM", a JPEG's markers, or a TGA's header, which has no signature): the seeds hold
// one of each, so every decoder is reached from the start.
#include "fuzz/FuzzSupport.h"
#include "tools/zit/ImportSource.h"
#include "tools/zit/SourcePicture.h"
#include "tools/zit/ZitTool.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Pictures of more pixels only cost the fuzzer time: their size alone reaches no new code.
constexpr std::uint64_t PixelLimit = std::uint64_t{1} << 14;

// The picture's size as its header announces it; 0 x 0 when no reader knows the bytes.
void AnnouncedSize(const std::uint8_t* data, std::size_t size, int& width, int& height)
{
    if (!SourcePictureSize(data, size, width, height))
        width = height = 0;
}

const std::string& OutputPath()
{
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("spifuzz-" + std::to_string(reinterpret_cast<std::uintptr_t>(&path)) + ".zit"))
                                        .string();
    return path;
}

std::uint32_t Narrowed(std::uint32_t color, const ZitFormat& format)
{
    return DecodeColorValue(EncodeColorValue(color, format.colorBits, format.colorKind), format.colorBits,
                            format.colorKind);
}

// The options bits 5 to 7 of the mode ask for; the size the texture then has.
void AddTextureOptions(std::uint8_t mode, const ZitFormat& format, std::vector<std::string>& words, int& width,
                       int& height)
{
    if ((mode & 0x20) != 0)
        words.emplace_back("--dither");
    if ((mode & 0x40) != 0)
        words.insert(words.end(), {"--mipmaps", "--mipmap-filter", "mitchell", "--linear"});
    if ((mode & 0x80) != 0) {
        width = width / 2 + 2;
        height = height / 3 + 1;
        words.insert(words.end(),
                     {"--size", std::to_string(width) + "x" + std::to_string(height), "--filter", "triangle"});
        if (format.HasAlpha())
            words.insert(words.end(), {"--mipmaps", "--keep-coverage", "0.5"});
    }
}

// Every index of every stored level names an entry of the palette.
void RequireIndicesInPalette(const ZitImage& texture)
{
    for (int level = 0; texture.PaletteCount() != 0 && texture.LevelStored(level); ++level) {
        int width = 0;
        int height = 0;
        texture.Header().LevelDimensions(level, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                Require(texture.GetLevelPixel(level, x, y, 1) < static_cast<std::uint32_t>(texture.PaletteCount()),
                        "a texel names no entry of the palette");
        }
    }
}

bool FitsPalette(const RgbaPicture& picture, const ZitFormat& format)
{
    ColorLevel colors;
    std::uint32_t entries[256];
    return !format.IsPalettized() || (ColorLevelFromPicture(picture, colors) &&
                                      GatherPalette(colors, format, entries, nullptr) <= format.paletteLimit);
}

// The picture the bytes hold, decoded twice: a decoder that reads memory it never wrote (or
// keeps state between calls) answers differently for the same bytes, and a damaged file would
// then import as whatever the heap held.
bool DecodeRepeatably(const std::uint8_t* data, std::size_t size, const std::string& name, RgbaPicture& picture)
{
    std::string error;
    const bool decoded = DecodeSourcePicture(data, size, name, 65535, picture, error);
    RgbaPicture again;
    std::string againError;
    Require(DecodeSourcePicture(data, size, name, 65535, again, againError) == decoded && againError == error,
            "decoding the same bytes twice gave two answers");
    Require(!decoded || (again.width == picture.width && again.height == picture.height &&
                         std::equal(picture.bytes.get(),
                                    picture.bytes.get() + std::size_t(picture.width) * std::size_t(picture.height) * 4,
                                    again.bytes.get())),
            "decoding the same bytes twice gave two pictures");
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int width = 0;
    int height = 0;
    AnnouncedSize(data, size, width, height);
    if (std::uint64_t(width) * std::uint64_t(height) > PixelLimit)
        return 0;
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    const ZitFormat& format = zitFormats[mode % std::size(zitFormats)];
    const std::string input = WriteInputFile(data, size);
    RgbaPicture picture;
    const bool decoded = DecodeRepeatably(data, size, input, picture);
    const std::string& output = OutputPath();
    std::remove(output.c_str());

    std::vector<std::string> words = {"zit", "import", input, output, "--format", format.name};
    if ((mode & 0x10) != 0)
        words.emplace_back("--mipmaps");
    // Only the scaled size needs the picture's own size.
    width &= 0xFFFF;
    height &= 0xFFFF;
    AddTextureOptions(mode, format, words, width, height);
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    const int status = RunZit(static_cast<int>(arguments.size()), arguments.data());
    Require(status == 0 || status == 1, "zit import answered neither success nor failure");
    if (status != 0)
        return 0;

    Require(decoded, "zit import took a file that is no picture");
    ZitImage texture;
    Require(texture.Load(output.c_str()) == 1, "zit import wrote a texture that does not load");
    RequireIndicesInPalette(texture);
    if ((mode & 0xE0) != 0) {
        Require((mode & 0x80) != 0 || (texture.Width() == picture.width && texture.Height() == picture.height),
                "the texture has another size");
        Require((mode & 0x80) == 0 || (texture.Width() == width && texture.Height() == height),
                "the texture is not of the size asked for");
        std::remove(output.c_str());
        return 0;
    }
    Require(texture.Width() == picture.width && texture.Height() == picture.height, "the texture has another size");
    if (!FitsPalette(picture, format)) {
        std::remove(output.c_str());
        return 0;
    }
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            Require(texture.GetPixel(x, y, 0) == Narrowed(picture.Color(x, y), format),
                    "a texture pixel is not the picture's, narrowed");
    }
    std::remove(output.c_str());
    return 0;
}
