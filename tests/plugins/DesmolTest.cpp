/*
 * Tests the DESMOL.spi plug-in through the shared test helpers: the strings it reports, how
 * IsSupported judges a PIC file by its first four bytes, and what GetPictureInfo and GetPicture do
 * with good, short, missing and in-memory sources. Pictures come from EncodePic over
 * PatternPicture and are written to temporary files before each call. IsSupported is checked two
 * ways: with a pointer to the bytes, and with an open file handle whose position afterwards is
 * also checked.
 */
#include "PicEncoder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const PluginLibrary& Desmol()
{
    return Plugin("DESMOL.spi");
}

// Only used to build a file one byte too short to hold these four bytes.
const Bytes picMagic = {0x53, 0x80, 0xF6, 0x34};

// IsSupported on a file opened the way a viewer opens it, and where it left the handle.
struct HandleAnswer {
    // Stays -1 when the file cannot be opened, so a failed open never matches an expected 0 or 1.
    int supported = -1;
    DWORD position = 0;
};

HandleAnswer IsSupportedOnHandle(const PluginLibrary& plugin, const std::string& path)
{
    HandleAnswer answer;
    // The file is opened with share mode 0, so no other handle can open it while the test holds
    // this one.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << path;
        return answer;
    }
    // The handle travels in the same argument that the other tests fill with a pointer to the
    // file's first bytes.
    answer.supported = plugin.isSupported(path.c_str(), reinterpret_cast<std::uintptr_t>(handle));
    // A zero move relative to FILE_CURRENT changes nothing and returns the current offset, so this
    // shows where IsSupported left the handle.
    answer.position = SetFilePointer(handle, 0, nullptr, FILE_CURRENT);
    CloseHandle(handle);
    return answer;
}

PictureInfo FilledInfo()
{
    PictureInfo info;
    // The 0x5A fill makes any field the plug-in leaves unwritten show up as non-zero, so the
    // failure cases can check that the plug-in cleared the record.
    std::memset(&info, 0x5A, sizeof info);
    return info;
}

TEST(Desmol, PluginInfo)
{
    const PluginLibrary& plugin = Desmol();
    EXPECT_EQ(plugin.Info(0), "00IN");
    const std::string name = plugin.Info(1);
    EXPECT_NE(name.find("DESMOL"), std::string::npos) << name;
    EXPECT_NE(name.find("1.01"), std::string::npos) << name;
    EXPECT_EQ(plugin.Info(2), "*.PIC");
    EXPECT_EQ(plugin.Info(3), "*.PIC format(Softimage)");
    char buffer[8] = "keep";
    // Index 4 lies past the four strings: the call returns 0 and leaves the buffer as it was.
    EXPECT_EQ(plugin.getPluginInfo(4, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "keep");
}

TEST(Desmol, IsSupportedFromTheFirstBytes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int supported;
    };
    const Case cases[] = {
        {"the magic", {0x53, 0x80, 0xF6, 0x34, 0, 0, 0, 0}, 1},
        {"the magic reversed", {0x34, 0xF6, 0x80, 0x53, 0, 0, 0, 0}, 0},
        {"a ZIT texture", {'Z', 'T', 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is asked twice: once from a buffer of its bytes, and once from a temporary
        // file holding them.
        EXPECT_EQ(Desmol().isSupported("x.pic", reinterpret_cast<std::uintptr_t>(c.bytes.data())), c.supported);
        const TempFile file(c.bytes, ".pic");
        const HandleAnswer answer = IsSupportedOnHandle(Desmol(), file.Path());
        EXPECT_EQ(answer.supported, c.supported);
        EXPECT_EQ(answer.position, 4u);  // read from the start, left after the four bytes
    }
    // A file too short to hold the magic, even where its bytes begin like it.
    const TempFile shortFile(Bytes(picMagic.begin(), picMagic.begin() + 3), ".pic");
    // Three bytes that match the start of the magic still give 0.
    EXPECT_EQ(IsSupportedOnHandle(Desmol(), shortFile.Path()).supported, 0);
}

TEST(Desmol, GetPictureInfoLoadsThePicture)
{
    const PicPicture picture = PatternPicture(300, 2, 9);
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "colour only");
        const TempFile file(EncodePic(picture, PicMixed, alpha), ".pic");
        // With flags 0 the source is a path, and offsets 0 and 128 must both report the same size.
        for (const std::intptr_t offset : {0, 128}) {
            PictureInfo info = FilledInfo();
            EXPECT_EQ(Desmol().getPictureInfo(file.c_str(), offset, 0, &info), Success);
            // A file with alpha reports 32 bits per pixel; colour only reports 24.
            ExpectInfo(info, 300, 2, alpha ? 32 : 24);
        }
    }
}

TEST(Desmol, GetPictureInfoReportsFailures)
{
    const Bytes picture = EncodePic(PatternPicture(3, 3, 10), PicStored, false);
    // The first 100 bytes of the stored file stop before its header ends.
    const TempFile broken(Bytes(picture.begin(), picture.begin() + 100), ".pic");
    const TempFile good(picture, ".pic");
    struct Case {
        const char* name;
        const char* source;
        unsigned flags;
        int result;
    };
    const std::string missing = FreshTempPath(".pic");
    const Case cases[] = {
        {"missing file", missing.c_str(), 0, LoadFailed},
        {"shorter than the header", broken.c_str(), 0, LoadFailed},
        {"picture in memory", reinterpret_cast<const char*>(picture.data()), 1, UnsupportedInput},
        {"picture in memory, kind 7", reinterpret_cast<const char*>(picture.data()), 7, UnsupportedInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureInfo info = FilledInfo();
        // The picture's size goes in as the offset. Flags 1 and 7 mark a memory source and are
        // refused, and each failure must leave the record zeroed.
        EXPECT_EQ(Desmol().getPictureInfo(c.source, static_cast<std::intptr_t>(picture.size()), c.flags, &info),
                  c.result);
        ExpectInfo(info, 0, 0, 0);
    }
    // Higher flag bits carry nothing: still a path.
    PictureInfo info = FilledInfo();
    // Flag 8 sets no low bit, so the source is still read as a path.
    EXPECT_EQ(Desmol().getPictureInfo(good.c_str(), 0, 8, &info), Success);
    ExpectInfo(info, 3, 3, 24);
}

// Every byte of the bitmap, padding included, at widths whose rows end on and off a multiple
// of four bytes, from files with and without alpha.
TEST(Desmol, GetPictureDropsAlpha)
{
    for (const int width : {1, 2, 4, 5, 7}) {
        const PicPicture picture = PatternPicture(width, 3, 11);
        for (const bool alpha : {true, false}) {
            SCOPED_TRACE("width " + std::to_string(width) + (alpha ? " with alpha" : ""));
            const TempFile file(EncodePic(picture, PicMixed, alpha), ".pic");
            const HostBitmap bitmap = CallGetPicture(Desmol(), file.c_str());
            ASSERT_EQ(bitmap.result, Success);
            ASSERT_EQ(bitmap.header.size(), 40u);
            EXPECT_EQ(bitmap.Dib().Width(), width);
            EXPECT_EQ(bitmap.Dib().Height(), 3);
            EXPECT_EQ(bitmap.Dib().BitCount(), 24);
            // Each row is padded to a multiple of four bytes. For example, width 5 gives 15 + 3 =
            // 18, which masks down to 16; width 4 gives 15, which masks down to 12.
            const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
            Bytes expected(3 * stride, 0);
            for (int y = 0; y < 3; ++y) {
                // Picture row y lands in block row 2 - y, because the bitmap is stored bottom-up.
                std::uint8_t* row = expected.data() + (2 - y) * stride;  // bottom-up
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = picture.At(x, y);
                    // Only p[0] to p[2] are copied, in reverse order, so the block holds blue,
                    // green, red, and the alpha byte is dropped.
                    row[3 * x] = p[2];
                    row[3 * x + 1] = p[1];
                    row[3 * x + 2] = p[0];
                }
            }
            EXPECT_EQ(bitmap.pixels, expected);
        }
    }
}

TEST(Desmol, GetPictureFailures)
{
    const Bytes bytes = EncodePic(PatternPicture(2, 2, 12), PicStored, false);
    // 104 bytes keep the header but cut the file before its packet list.
    const TempFile broken(Bytes(bytes.begin(), bytes.begin() + 104), ".pic");
    const std::string missing = FreshTempPath(".pic");
    struct Case {
        const char* name;
        const char* source;
        unsigned flags;
        int result;
    };
    const Case cases[] = {
        {"missing file", missing.c_str(), 0, LoadFailed},
        {"no packet list", broken.c_str(), 0, LoadFailed},
        {"picture in memory", reinterpret_cast<const char*>(bytes.data()), 2, UnsupportedInput},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostBitmap bitmap = CallGetPicture(Desmol(), c.source, c.flags);
        EXPECT_EQ(bitmap.result, c.result);
        // On failure neither block is handed over.
        EXPECT_FALSE(bitmap.headerSet);
        EXPECT_FALSE(bitmap.pixelsSet);
    }
    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    // GetPreview answers NotImplemented even for a file that does not exist.
    EXPECT_EQ(Desmol().getPreview(missing.c_str(), 0, 0, &header, &pixels, nullptr, 0), NotImplemented);
}

// A host offers each file to every plug-in it has; each takes only its own format.
TEST(Desmol, PluginsTellTheirFormatsApart)
{
    const Bytes pic = EncodePic(PatternPicture(2, 2, 13), PicMixed, false);
    const Bytes zit = {'Z', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto offer = [](const char* module, const Bytes& bytes) {
        // Each module gets a pointer to the bytes themselves. DESMOL takes only the PIC file, and
        // KOBRAN takes only the ZT texture.
        return Plugin(module).isSupported("x", reinterpret_cast<std::uintptr_t>(bytes.data()));
    };
    EXPECT_EQ(offer("DESMOL.spi", pic), 1);
    EXPECT_EQ(offer("DESMOL.spi", zit), 0);
    EXPECT_EQ(offer("KOBRAN.spi", pic), 0);
    EXPECT_EQ(offer("KOBRAN.spi", zit), 1);
}

}  // namespace
