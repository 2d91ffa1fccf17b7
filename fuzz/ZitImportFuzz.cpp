// `zit import` of an arbitrary file taken for a PNG picture, into a texture of the format the
// input's last byte chooses (with a mipmap chain when its bit 4 is set). When the tool
// succeeds, the texture it wrote must hold the picture's colours narrowed to the format's
// layout, exactly.
#include "fuzz/FuzzSupport.h"
#include "image/ByteOrder.h"
#include "png/PngFile.h"
#include "tools/zit/ZitTool.h"
#include "zit/ZitFormats.h"
#include "zit/ZitImage.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Pictures of more pixels only cost the fuzzer time: their size alone reaches no new code.
constexpr std::uint64_t PixelLimit = std::uint64_t{1} << 14;

// Width x height from a PNG's header chunk, or 0 when the bytes do not begin like a PNG.
std::uint64_t AnnouncedPixels(const std::uint8_t* data, std::size_t size)
{
    if (size < 24)
        return 0;
    return std::uint64_t{LoadU32Be(data + 16)} * LoadU32Be(data + 20);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (AnnouncedPixels(data, size) > PixelLimit)
        return 0;
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    const ZitFormat& format = zitFormats[mode % std::size(zitFormats)];
    const std::string input = WriteInputFile(data, size);
    const std::string& output = OutputPath();
    std::remove(output.c_str());

    std::vector<std::string> words = {"zit", "import", input, output, "--format", format.name};
    if ((mode & 0x10) != 0)
        words.emplace_back("--mipmaps");
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    const int status = RunZit(static_cast<int>(arguments.size()), arguments.data());
    Require(status == 0 || status == 1, "zit import answered neither success nor failure");
    if (status != 0)
        return 0;

    RgbaPicture picture;
    std::string error;
    Require(ReadPng(input, 65535, picture, error), "zit import took a file that is no PNG");
    ZitImage texture;
    Require(texture.Load(output.c_str()) == 1, "zit import wrote a texture that does not load");
    Require(texture.Width() == picture.width && texture.Height() == picture.height, "the texture has another size");
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x)
            Require(texture.GetPixel(x, y, 0) == Narrowed(picture.Color(x, y), format),
                    "a texture pixel is not the picture's, narrowed");
    }
    std::remove(output.c_str());
    return 0;
}
