// LoadBytes against Load: the samples, the fuzz seeds and their truncations. The hostile-file
// tests check the same on every file they make (HostileFilesTest.cpp).
#include "LoadBytesAgreement.h"
#include "PicEncoder.h"
#include "TestFiles.h"
#include "ZitFixtures.h"
#include "pic/PicImage.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// `count` bytes in a heap block of exactly that size, so that the sanitizer build catches a
// read past them; no block at all for none.
std::unique_ptr<std::uint8_t[]> ExactBlock(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0)
        return nullptr;
    auto block = std::make_unique<std::uint8_t[]>(count);
    std::memcpy(block.get(), bytes, count);
    return block;
}

void ExpectSamePicture(const Image& fromFile, const Image& fromBytes)
{
    ASSERT_EQ(fromBytes.Width(), fromFile.Width());
    ASSERT_EQ(fromBytes.Height(), fromFile.Height());
    EXPECT_EQ(fromBytes.ColorBits(), fromFile.ColorBits());
    EXPECT_EQ(fromBytes.ColorKind(), fromFile.ColorKind());
    EXPECT_EQ(fromBytes.PixelBits(), fromFile.PixelBits());
    ASSERT_EQ(fromBytes.PaletteCount(), fromFile.PaletteCount());
    for (int index = 0; index < fromFile.PaletteCount(); ++index)
        ASSERT_EQ(fromBytes.GetPaletteColor(index), fromFile.GetPaletteColor(index)) << "palette entry " << index;
    for (int y = 0; y < fromFile.Height(); ++y) {
        for (int x = 0; x < fromFile.Width(); ++x) {
            for (const int raw : {0, 1})
                ASSERT_EQ(fromBytes.GetPixel(x, y, raw), fromFile.GetPixel(x, y, raw)) << x << ", " << y;
        }
    }
}

template <class Picture>
void ExpectAgreement(const std::string& path, const std::uint8_t* bytes, std::size_t count)
{
    Picture fromFile;
    Picture fromBytes;
    const int loaded = fromFile.Load(path.c_str());
    ASSERT_EQ(fromBytes.LoadBytes(bytes, count), loaded);
    ExpectSamePicture(fromFile, fromBytes);
    if constexpr (std::is_same_v<Picture, ZitImage>) {
        // The chain, which GetPixel does not show, too.
        ASSERT_EQ(fromBytes.PixelBlockBytes(), fromFile.PixelBlockBytes());
        const auto blockBytes = static_cast<std::size_t>(fromFile.PixelBlockBytes());
        const Bytes fileBlock(fromFile.PixelBlock(), fromFile.PixelBlock() + blockBytes);
        const Bytes bytesBlock(fromBytes.PixelBlock(), fromBytes.PixelBlock() + blockBytes);
        EXPECT_TRUE(fileBlock == bytesBlock);
    }
}

}  // namespace

void ExpectLoadBytesAgreesWithLoad(const std::string& path)
{
    const Bytes file = ReadAll(path);
    const auto block = ExactBlock(file.data(), file.size());
    {
        SCOPED_TRACE("as a ZIT texture");
        ExpectAgreement<ZitImage>(path, block.get(), file.size());
    }
    {
        SCOPED_TRACE("as a PIC picture");
        ExpectAgreement<PicImage>(path, block.get(), file.size());
    }
}

namespace {

TEST(LoadBytes, RefusesNoBytesAndLeavesTheImageEmpty)
{
    const Bytes texture = ZitFile(0x2084, 0, 1, 4, 4, {}, Bytes(64 + 16 + 4, 0x5A));
    ZitImage zit;
    ASSERT_EQ(zit.LoadBytes(texture.data(), texture.size()), 1);
    EXPECT_EQ(zit.LoadBytes(nullptr, 0), 0);
    EXPECT_EQ(zit.Width(), 0);
    EXPECT_EQ(zit.PixelBlock(), nullptr);
    const Bytes picture = EncodePic(PatternPicture(5, 3, 1), PicMixed, true);
    PicImage pic;
    ASSERT_EQ(pic.LoadBytes(picture.data(), picture.size()), 1);
    EXPECT_EQ(pic.LoadBytes(picture.data(), 0), 0);
    EXPECT_EQ(pic.Width(), 0);
    EXPECT_EQ(pic.GetPixel(0, 0, 0), 0u);
}

#ifdef SPI_SOURCE_DIR
std::vector<std::string> FilesIn(std::initializer_list<const char*> folders)
{
    std::vector<std::string> paths;
    for (const char* folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(SPI_SOURCE_DIR) + folder)) {
            if (entry.is_regular_file())
                paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(LoadBytes, GivesWhatLoadGivesOnTheSamplesAndSeeds)
{
    for (const std::string& path :
         FilesIn({"/samples", "/fuzz/corpus/zit", "/fuzz/corpus/pic", "/fuzz/corpus/picture"})) {
        SCOPED_TRACE(path);
        ExpectLoadBytesAgreesWithLoad(path);
    }
}

// Bytes cut short are read only up to the length given: the same bytes in a block of exactly
// that length (a read past it is caught by the sanitizer build), and at the head of the whole
// file (a byte past the length used would show as a difference), load as the file cut there.
TEST(LoadBytes, ReadsNoFurtherThanTheLengthGiven)
{
    for (const std::string& path : FilesIn({"/samples"})) {
        const bool pic = path.ends_with(".pic");
        if (!pic && !path.ends_with(".zit"))
            continue;
        const Bytes whole = ReadAll(path);
        std::vector<std::size_t> cuts;
        // Every cut through the ZIT header and around the end of the PIC header and packet list.
        for (std::size_t cut = 0; cut <= 20; ++cut)
            cuts.push_back(cut);
        for (std::size_t cut = PicHeaderBytes - 4; cut <= PicLayoutMaxBytes + 4; ++cut)
            cuts.push_back(cut);
        for (std::size_t part = 1; part < 16; ++part)
            cuts.push_back(whole.size() * part / 16);
        const TempFile cutFile(Bytes{});
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(path + " cut to " + std::to_string(cut) + " bytes");
            WriteAll(cutFile.Path(), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            const auto block = ExactBlock(whole.data(), cut);
            if (pic) {
                ExpectAgreement<PicImage>(cutFile.Path(), block.get(), cut);
                ExpectAgreement<PicImage>(cutFile.Path(), whole.data(), cut);
            } else {
                ExpectAgreement<ZitImage>(cutFile.Path(), block.get(), cut);
                ExpectAgreement<ZitImage>(cutFile.Path(), whole.data(), cut);
            }
            if (HasFatalFailure())
                return;
        }
    }
}
#endif

}  // namespace
