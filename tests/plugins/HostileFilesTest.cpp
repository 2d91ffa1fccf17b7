// Files nobody should have to open: cut short, oversized, self-contradicting, run-length
// garbage, and mutations of good files. Both plug-ins must answer each with one of their
// defined result codes, hand over bitmaps that match their headers, and never read or write
// outside a buffer (the sanitizer build and the Win32 build under Wine run this too).
#include "LoadBytesAgreement.h"
#include "PicEncoder.h"
#include "PicInfoAgreement.h"
#include "TestFiles.h"
#include "ZitFormatCases.h"
#include "zit/ZitHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The first 2 KiB of a file as a host hands them to IsSupported, zero past the file's end.
Bytes HostBuffer(const Bytes& file)
{
    Bytes buffer(2048, 0);
    std::copy_n(file.begin(), std::min(file.size(), buffer.size()), buffer.begin());
    return buffer;
}

Bytes FirstBytes(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

struct Outcome {
    int info = -100;
    int picture = -100;
};

// Every export of `plugin` on `bytes`, as a host calls them; checks what must hold of any file.
Outcome Exercise(const PluginLibrary& plugin, const std::string& path, const Bytes& bytes)
{
    WriteAll(path, bytes);
    const Bytes firstBytes = HostBuffer(bytes);
    const int supported = plugin.isSupported(path.c_str(), reinterpret_cast<std::uintptr_t>(firstBytes.data()));
    EXPECT_TRUE(supported == 0 || supported == 1);

    Outcome outcome;
    PictureInfo info{};
    outcome.info = plugin.getPictureInfo(path.c_str(), 0, 0, &info);
    EXPECT_TRUE(outcome.info == Success || outcome.info == LoadFailed) << outcome.info;

    const HostBitmap bitmap = CallGetPicture(plugin, path.c_str());
    outcome.picture = bitmap.result;
    EXPECT_TRUE(bitmap.result == Success || bitmap.result == OutOfMemory || bitmap.result == LoadFailed)
        << bitmap.result;
    EXPECT_EQ(bitmap.headerSet, bitmap.result == Success);
    EXPECT_EQ(bitmap.pixelsSet, bitmap.result == Success);
    if (bitmap.result == Success) {
        const std::int32_t width = bitmap.Dib().Width();
        const std::int32_t height = bitmap.Dib().Height();
        EXPECT_EQ(bitmap.Dib().ImageBytes(), ((3u * width + 3) & ~3u) * height);
        // What the record reports is the picture handed over.
        if (outcome.info == Success) {
            EXPECT_EQ(std::int32_t{info.width}, width);
            EXPECT_EQ(std::int32_t{info.height}, height);
        }
    }
    ExpectLoadBytesAgreesWithLoad(path);
    return outcome;
}

std::uint32_t Next(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Where a format keeps its width and height. Mutations leave them alone: a file may rightly
// announce far more pixels than it stores (a flat PIC picture, a truncated texture), which
// would only make this slow; the named cases and the picture-limit tests cover sizes.
bool IsDimensionByte(std::size_t offset, bool pic)
{
    return pic ? offset >= 92 && offset < 96 : offset >= 8 && offset < 12;
}

// Cut at evenly spread lengths, and bytes overwritten (half of them in the first 120 bytes,
// where the headers are).
std::vector<Bytes> Mutations(const Bytes& good, std::uint32_t seed)
{
    const bool pic = good.size() > 4 && good[0] == 0x53 && good[1] == 0x80;
    std::vector<Bytes> files;
    for (int cut = 0; cut < 32; ++cut)
        files.push_back(FirstBytes(good, good.size() * cut / 32));
    std::uint32_t state = seed | 1;
    for (int m = 0; m < 96; ++m) {
        Bytes file = good;
        const int changes = 1 + static_cast<int>(Next(state) % 4);
        for (int c = 0; c < changes; ++c) {
            const std::size_t span = (Next(state) & 1) != 0 ? std::min<std::size_t>(file.size(), 120) : file.size();
            const std::size_t at = Next(state) % span;
            if (!IsDimensionByte(at, pic))
                file[at] = static_cast<std::uint8_t>(Next(state));
        }
        files.push_back(file);
    }
    return files;
}

// A 16 x 16 texture of `format` whose blocks hold noise; with the chain when `flags` says so.
Bytes NoiseTexture(int format, int paletteCount, int flags, std::uint32_t seed)
{
    Bytes file = ZitHeaderFile(format, paletteCount, flags, 16, 16);
    const ZitHeader header = ZitHeader::Parse(file.data());
    std::uint32_t state = seed | 1;
    for (std::int64_t i = 0; i < header.PaletteSize() + header.PixelBlockSize(); ++i)
        file.push_back(static_cast<std::uint8_t>(Next(state)));
    return file;
}

TEST(HostileFiles, NamedZitCases)
{
    struct Case {
        const char* name;
        Bytes file;
        int info;
        int picture;
    };
    Bytes swappedMagic = ZitFile(0x2084, 0, 0, 1, 1, {}, Values(4, {0}));
    std::swap(swappedMagic[0], swappedMagic[1]);
    const Case cases[] = {
        {"empty", {}, LoadFailed, LoadFailed},
        {"magic alone", {0x5A, 0x54}, LoadFailed, LoadFailed},
        {"15 header bytes", FirstBytes(ZitHeaderFile(0x2084, 0, 0, 8, 8), 15), LoadFailed, LoadFailed},
        {"header of a 256 x 256 texture and nothing else", ZitHeaderFile(0x2084, 0, 1, 256, 256), Success, Success},
        {"header of a 4096 x 4096 texture and nothing else", ZitHeaderFile(0x2084, 0, 1, 4096, 4096), Success,
         LoadFailed},
        {"no pixel codec (12-bit pixels, 15-byte colours)", ZitFile(0x0C0F, 0, 0, 3, 3, {}, Bytes(20, 0xAB)), Success,
         Success},
        {"palette of 65535 entries of 15 bytes, cut short", ZitFile(0x880F, 65535, 0, 2, 2, Bytes(10, 1), {}), Success,
         Success},
        {"magic the wrong way round", swappedMagic, Success, Success},
        {"odd 4-bit chain", ZitFile(0x8402, 16, 1, 7, 7, Bytes(32, 0x11), Bytes(28, 0x22)), Success, Success},
    };
    const std::string path = FreshTempPath(".zit");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Exercise(Plugin("KOBRAN.spi"), path, c.file);
        EXPECT_EQ(outcome.info, c.info);
        EXPECT_EQ(outcome.picture, c.picture);
    }
    std::remove(path.c_str());
}

TEST(HostileFiles, OversizedPicturesAreRefusedBeforeTheirMemory)
{
    // Tiny files announcing 65535 x 65535 pixels: no bitmap of that size fits 32 bits. The 4-bit
    // formats' pixel blocks still do, and are only reserved, never touched.
    const std::string path = FreshTempPath(".zit");
    for (const ZitFormatCase& c : ZitFormatCases()) {
        SCOPED_TRACE(c.name);
        const Outcome outcome =
            Exercise(Plugin("KOBRAN.spi"), path, ZitHeaderFile(c.format, c.paletteCount, 0, 65535, 65535));
        EXPECT_EQ(outcome.info, Success);
        EXPECT_TRUE(outcome.picture == OutOfMemory || outcome.picture == LoadFailed) << outcome.picture;
    }
    for (const bool alpha : {false, true}) {
        Bytes pic = PicHeaderFor(65535, 65535);
        AppendPicPacket(pic, alpha ? 1 : 0, 8, PicMixed, 0xE0);
        if (alpha)
            AppendPicPacket(pic, 0, 8, PicMixed, 0x10);
        const Outcome outcome = Exercise(Plugin("DESMOL.spi"), path, pic);
        EXPECT_EQ(outcome.info, LoadFailed);
        EXPECT_EQ(outcome.picture, LoadFailed);
    }
    std::remove(path.c_str());
}

TEST(HostileFiles, NamedPicCases)
{
    const auto withPackets = [](int width, int height, std::initializer_list<std::array<std::uint8_t, 4>> packets,
                                const Bytes& lines) {
        Bytes file = PicHeaderFor(width, height);
        for (const auto& p : packets)
            AppendPicPacket(file, p[0], p[1], p[2], p[3]);
        file.insert(file.end(), lines.begin(), lines.end());
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
        int picture;
    };
    Bytes garbage;
    std::uint32_t state = 7;
    for (int i = 0; i < 3000; ++i)
        garbage.push_back(static_cast<std::uint8_t>(Next(state)));
    const Case cases[] = {
        {"empty", {}, LoadFailed},
        {"103 header bytes", Bytes(103, 0x53), LoadFailed},
        {"header without packets", PicHeaderFor(4, 4), LoadFailed},
        {"packets chained for ever",
         withPackets(4, 4,
                     {{1, 8, 2, 0xE0},
                      {1, 8, 2, 0x10},
                      {1, 8, 2, 0x10},
                      {1, 8, 2, 0x10},
                      {1, 8, 2, 0x10},
                      {1, 8, 2, 0x10},
                      {1, 8, 2, 0x10},
                      {1, 8, 2, 0x10},
                      {1, 8, 2, 0x10}},
                     {}),
         LoadFailed},
        {"a packet with no channel", withPackets(4, 4, {{0, 8, 2, 0x0F}}, Bytes(64, 0x81)), LoadFailed},
        {"run-length garbage", withPackets(61, 37, {{1, 8, 2, 0xE0}, {0, 8, 3, 0x10}}, garbage), Success},
        {"long runs of length 0 only",
         withPackets(8, 8, {{0, 8, 2, 0xE0}}, Bytes{0x80, 0, 0, 1, 2, 3, 0x80, 0, 0, 1, 2, 3}), Success},
        {"runs far past the line",
         withPackets(3, 3, {{0, 8, 2, 0xF0}}, Bytes{0x80, 0xFF, 0xFF, 1, 2, 3, 4, 0xFF, 9, 9, 9, 9}), Success},
        {"scan lines missing", withPackets(100, 100, {{0, 8, 0, 0xE0}}, Bytes(10, 0x44)), Success},
    };
    const std::string path = FreshTempPath(".pic");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Exercise(Plugin("DESMOL.spi"), path, c.file);
        EXPECT_EQ(outcome.info, c.picture);
        EXPECT_EQ(outcome.picture, c.picture);
        ExpectPicInfoAgreesWithLoad(path);
    }
    std::remove(path.c_str());
}

TEST(HostileFiles, MutationsOfGoodFilesThroughBothPlugins)
{
    std::vector<Bytes> seeds;
    std::uint32_t seed = 1;
    for (const ZitFormatCase& c : ZitFormatCases()) {
        for (const int flags : {0, 1})
            seeds.push_back(NoiseTexture(c.format, c.paletteCount, flags, ++seed));
    }
    for (const std::uint8_t compression : {PicStored, PicMixed}) {
        for (const bool alpha : {false, true})
            seeds.push_back(EncodePic(PatternPicture(37, 11, ++seed), compression, alpha));
    }
    const std::string path = FreshTempPath();
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        const bool pic = seeds[s][0] == 0x53;
        const PluginLibrary& own = Plugin(pic ? "DESMOL.spi" : "KOBRAN.spi");
        const PluginLibrary& other = Plugin(pic ? "KOBRAN.spi" : "DESMOL.spi");
        for (const Bytes& file : Mutations(seeds[s], static_cast<std::uint32_t>(s) * 7919u)) {
            Exercise(own, path, file);
            if (pic)
                ExpectPicInfoAgreesWithLoad(path);
            // A host asks the other plug-in too, and goes no further when it says no.
            if (other.isSupported(path.c_str(), reinterpret_cast<std::uintptr_t>(HostBuffer(file).data())) != 0)
                Exercise(other, path, file);
            if (HasFailure())
                FAIL() << "seed " << s << ", a mutation of " << file.size() << " bytes";
        }
    }
    std::remove(path.c_str());
}

}  // namespace
