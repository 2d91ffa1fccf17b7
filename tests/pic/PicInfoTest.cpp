/*
 * Checks that the built plug-in's getPictureInfo gives the same verdict as PicImage::Load on the
 * same file. Success must come back exactly when Load returns nonzero, the width and height must
 * match the image's, and the depth must equal ColorBits when loaded and 0 otherwise. Cases builds
 * files covering every kind of refusal, sizes at and just past the limits, and damaged and
 * well-formed scan lines. AgreesWithLoad writes each case to one temporary path, then tries a
 * missing path and a folder. When SPI_SOURCE_DIR is defined, the sample and fuzz seed folders are
 * checked as well.
 */
#include "PicEncoder.h"
#include "PicInfoAgreement.h"
#include "TestFiles.h"
#include "pic/PicImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

void ExpectPicInfoAgreesWithLoad(const std::string& path)
{
    PicImage image;
    // Width and height are compared even when the load fails, so a refusal must report the same
    // zeros, or whatever size the image is left with.
    const bool loaded = image.Load(path.c_str()) != 0;
    PictureInfo info{};
    const int result = Plugin("DESMOL.spi").getPictureInfo(path.c_str(), 0, 0, &info);
    EXPECT_EQ(result, loaded ? Success : LoadFailed);
    EXPECT_EQ(info.width, image.Width());
    EXPECT_EQ(info.height, image.Height());
    EXPECT_EQ(info.colorDepth, loaded ? image.ColorBits() : 0);
}

namespace {

struct Case {
    std::string name;
    Bytes file;
};

Bytes WithPackets(int width, int height, const std::vector<PicPacketSpec>& packets, const Bytes& scanLines)
{
    Bytes file = PicHeaderFor(width, height);
    for (std::size_t p = 0; p < packets.size(); ++p)
        AppendPicPacket(file, p + 1 < packets.size() ? 1 : 0, 8, packets[p].compression, packets[p].mask);
    file.insert(file.end(), scanLines.begin(), scanLines.end());
    return file;
}

Bytes Chained(int count)
{
    // Alpha-only stored packets, followed by 16 filler bytes so the scan lines are never empty.
    // Eight packets make a valid chain; nine do not.
    Bytes file = PicHeaderFor(2, 2);
    for (int i = 0; i < count; ++i)
        AppendPicPacket(file, i + 1 < count ? 1 : 0, 8, PicStored, 0x10);
    file.resize(file.size() + 16, 0x44);
    return file;
}

// Every reason Load refuses a file (too short, a packet list cut short, too long or with an
// empty packet, a picture too large for its file or for a 32-bit buffer), pictures just inside
// each limit, and scan lines of every kind, damaged ones included, which never refuse a file.
std::vector<Case> Cases()
{
    const PicPicture pattern = PatternPicture(23, 7, 9);
    // The header alone is 104 bytes, the same length the "103 bytes" case cuts one short of.
    const Bytes header = PicHeaderFor(2, 2);
    // With one byte removed, this file ends inside its only descriptor.
    const Bytes oneDescriptor = WithPackets(2, 2, {{0xE0, PicMixed}}, {});
    Bytes chainedToNothing = header;
    AppendPicPacket(chainedToNothing, 1, 8, PicMixed, 0xE0);
    std::vector<Case> cases = {
        {"empty", {}},
        {"103 bytes", Bytes(header.begin(), header.end() - 1)},
        {"header alone", header},
        {"cut inside a descriptor", Bytes(oneDescriptor.begin(), oneDescriptor.end() - 1)},
        {"chained to a descriptor that is not there", chainedToNothing},
        {"eight packets", Chained(8)},
        {"nine packets", Chained(9)},
        {"a packet without a channel", WithPackets(2, 2, {{0xE0, PicMixed}, {0x0F, PicMixed}}, Bytes(64, 0x81))},
        {"65535 x 65535 in a few bytes", WithPackets(65535, 65535, {{0xE0, PicMixed}}, {})},
        // 4 list bytes and 60 of scan lines stand for 64 x 2048 pixels at most.
        {"at the picture limit", WithPackets(2048, 64, {{0xE0, PicMixed}}, Bytes(60, 0x80))},
        {"one row past the picture limit", WithPackets(2048, 65, {{0xE0, PicMixed}}, Bytes(60, 0x80))},
        {"256 x 256, always loaded", WithPackets(256, 256, {{0xE0, PicMixed}}, {})},
        {"256 x 257 in no bytes", WithPackets(256, 257, {{0xE0, PicMixed}}, {})},
        // Enough bytes for the picture limit, but 2^31 bytes of pixels.
        {"32768 x 16384", WithPackets(32768, 16384, {{0xE0, PicMixed}}, Bytes(262144 - 4, 0x80))},
        {"width 0", WithPackets(0, 9, {{0xE0, PicMixed}, {0x10, PicMixed}}, {})},
        {"height 0", WithPackets(9, 0, {{0xE0, PicStored}}, {})},
        {"scan lines missing", WithPackets(100, 100, {{0xE0, PicStored}}, Bytes(10, 0x44))},
        {"runs far past the line", WithPackets(3, 3, {{0xF0, PicMixed}}, {0x80, 0xFF, 0xFF, 1, 2, 3, 4, 0xFF, 9, 9})},
        {"a long run cut in its length", WithPackets(3, 3, {{0xE0, PicMixed}}, {0x80, 0x01})},
    };
    // Each well-formed encoding appears in both compressions and both channel layouts, together
    // with its first half, so truncated scan lines are covered for every combination.
    for (const std::uint8_t compression : {PicStored, PicMixed}) {
        for (const bool alpha : {false, true}) {
            const Bytes good = EncodePic(pattern, compression, alpha);
            const std::string name =
                std::string(compression == PicMixed ? "mixed" : "stored") + (alpha ? " RGBA" : " RGB");
            cases.push_back({name, good});
            const auto half = static_cast<std::ptrdiff_t>(good.size() / 2);
            cases.push_back({name + ", cut in half", Bytes(good.begin(), good.begin() + half)});
        }
    }
    // The groupings include all four channels in one packet, alpha first, channels split over
    // three packets, red and alpha only, colour sent twice, and masks with low bits set.
    const std::vector<std::vector<PicPacketSpec>> groupings = {
        {{0xF0, PicMixed}},
        {{0x10, PicStored}, {0xE0, PicMixed}},
        {{0x80, PicMixed}, {0x60, PicStored}, {0x10, PicMixed}},
        {{0x90, PicStored}},
        {{0xE0, PicMixed}, {0xE0, PicStored}},
        {{0xEF, PicMixed}, {0x1F, PicStored}},
    };
    for (const auto& packets : groupings)
        cases.push_back({"grouping of " + std::to_string(packets.size()) + " packets, first mask " +
                             std::to_string(packets[0].mask),
                         EncodePic(pattern, packets)});
    return cases;
}

TEST(PicInfo, AgreesWithLoad)
{
    // The one path is overwritten by WriteAll for each case, and removed before it is reused as a
    // missing file.
    const std::string path = FreshTempPath(".pic");
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteAll(path, c.file);
        ExpectPicInfoAgreesWithLoad(path);
    }
    std::remove(path.c_str());
    // A missing file, and a folder.
    ExpectPicInfoAgreesWithLoad(path);
    const std::string folder = FreshTempPath();
    std::filesystem::create_directory(folder);
    ExpectPicInfoAgreesWithLoad(folder);
    std::filesystem::remove(folder);
}

#ifdef SPI_SOURCE_DIR
// The samples and the fuzz seeds (the fuzz target checks the same on every input it meets).
TEST(PicInfo, AgreesWithLoadOnTheSamplesAndSeeds)
{
    for (const char* folder : {"/samples", "/fuzz/corpus/pic"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(SPI_SOURCE_DIR) + folder)) {
            // Only files with the ".pic" extension are checked; any other file in these folders is
            // skipped.
            if (entry.path().extension() != ".pic")
                continue;
            SCOPED_TRACE(entry.path().string());
            ExpectPicInfoAgreesWithLoad(entry.path().string());
        }
    }
}
#endif

}  // namespace
