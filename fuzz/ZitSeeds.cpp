// Writes the ZIT seed corpus into the folder given: a small picture in each format of the
// table, with and without its mipmap chain, and a few odd shapes (an odd 4-bit chain,
// an empty picture, a file shorter than its header and one shorter than its blocks), and the
// files the hosts that show pictures refuse, once showed wrongly, or read as indices.
// Run by hand when the seeds should change; its output is kept in fuzz/corpus/zit.
#include "ZitFixtures.h"
#include "zit/ZitFormats.h"
#include "zit/ZitHeader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A texture whose palette and pixel blocks hold a varied pattern, so that palette entries
// and pixels differ from one another.
Bytes SeedFile(int format, int paletteCount, int flags, int width, int height)
{
    ZitHeader header{};
    header.Init(format, paletteCount, flags, width, height, 0);
    Bytes blocks(static_cast<std::size_t>(header.PaletteSize() + header.PixelBlockSize()));
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<std::uint8_t>((16 + i) * 37 + 11);
    return ZitFile(format, paletteCount, flags, width, height, {}, blocks, 0x12345678);
}

bool WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, file) == 1;
    return std::fclose(file) == 0 && written;
}

std::string FormatName(int format)
{
    char name[8];
    std::snprintf(name, sizeof name, "%04x", static_cast<unsigned>(format));
    return name;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zit_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool written = true;
    for (const ZitFormat& row : zitFormats) {
        const int format = row.code;
        // Fewer entries than 8-bit indices can name: some pixels point past the palette.
        const int paletteCount = !row.IsPalettized() ? 0 : row.pixelBits == 4 ? 16 : 40;
        const std::string name = FormatName(format) + "-6x5";
        written &= WriteSeed(folder, name + ".zit", SeedFile(format, paletteCount, 0, 6, 5));
        written &= WriteSeed(folder, name + "-mipmaps.zit", SeedFile(format, paletteCount, ZitMipmapFlag, 6, 5));
    }
    written &= WriteSeed(folder, "8403-7x7-mipmaps.zit", SeedFile(0x8403, 16, ZitMipmapFlag, 7, 7));
    written &= WriteSeed(folder, "2084-0x0.zit", SeedFile(0x2084, 0, 0, 0, 0));
    Bytes shortBlocks = SeedFile(0x2084, 0, 0, 64, 64);
    shortBlocks.resize(40);
    written &= WriteSeed(folder, "2084-64x64-short-blocks.zit", shortBlocks);
    Bytes shortHeader = SeedFile(0x1002, 0, 0, 6, 5);
    shortHeader.resize(11);
    written &= WriteSeed(folder, "1002-short-header.zit", shortHeader);
    // What the hosts that show pictures refuse or mend: textures over every host's ceiling (the
    // header and palette alone), a code no codec reads, text beginning "ZT", a chain the file
    // cuts short, an opaque ARGB4444 texture.
    for (const int side : {65535, 32768})
        written &= WriteSeed(folder, "8402-" + std::to_string(side) + "-square-header.zit",
                             ZitFile(0x8402, 16, 0, side, side, Bytes(32, 0x5A), {}));
    written &= WriteSeed(folder, "1234-2x2-no-codec.zit", SeedFile(0x1234, 0, 0, 2, 2));
    written &= WriteSeed(folder, "text-zt.zit", Bytes{'Z', 'T', 'o', 'o', ' ', 'm', 'a', 'n', 'y', '\n'});
    Bytes cutChain = SeedFile(0x1803, 0, ZitMipmapFlag, 16, 16);
    cutChain.resize(ZitHeaderBytes + 16 * 16 * 3 + 8 * 4 * 3);
    written &= WriteSeed(folder, "1803-16x16-chain-cut.zit", cutChain);
    Bytes opaque;
    for (std::uint32_t i = 0; i < 8; ++i)
        AppendLe16(opaque, 0xF000 | (i * 0x2D7));
    written &= WriteSeed(folder, "1042-4x2-opaque.zit", ZitFile(0x1042, 0, 0, 4, 2, {}, opaque));
    // 8-bit indices a host with indexed pictures reads straight into its rows, the file ending
    // in a row.
    Bytes cutInRow = SeedFile(0x8803, 40, 0, 9, 4);
    cutInRow.resize(ZitHeaderBytes + 40 * 3 + 9 * 2 + 4);
    written &= WriteSeed(folder, "8803-9x4-cut-in-row.zit", cutInRow);
    if (!written) {
        std::fprintf(stderr, "zit_seeds: cannot write the seeds into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
