/*
 * Shared test helpers: uniquely named temporary files, whole-file reads and writes, a plug-in
 * lookup that records a load error as a test failure, a check of the picture-info record, and a
 * GetPicture call whose host blocks are copied out and then freed. CallGetPicture hands the blocks
 * to CopyHandedOver. That function reads the header before the pixels, because the pixel count
 * comes from the header.
 */
#include "TestFiles.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace {

// Numbers the names handed out in this process. It is atomic so that two calls from different
// threads never get the same number.
std::atomic<int> fileCounter{0};

}  // namespace

std::string FreshTempPath(const std::string& suffix)
{
    // Shards of the suite run at once, started in one second, and a Win32 program has the same
    // addresses in every process: only a random stamp sets each process's names apart.
    static const std::string stamp =
        std::to_string(static_cast<long long>(std::time(nullptr))) + "-" + std::to_string(std::random_device{}());
    // fileCounter++ yields the old value, so the third call with suffix ".zit" gives
    // "spitests-<stamp>-2.zit".
    const auto name = "spitests-" + stamp + "-" + std::to_string(fileCounter++) + suffix;
    return (std::filesystem::temp_directory_path() / name).string();
}

TempFile::TempFile(const Bytes& bytes, const std::string& suffix) : path(FreshTempPath(suffix))
{
    WriteAll(path, bytes);
}

TempFile::~TempFile()
{
    // The result is ignored, so a file that is already gone does not fail the test.
    std::remove(path.c_str());
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty Bytes rather than an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    // trunc makes sure a longer file already at the path leaves no tail after the new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const PluginLibrary& Plugin(const std::string& name)
{
    std::string error;
    const PluginLibrary& plugin = OpenedPlugin(name, error);
    // ADD_FAILURE does not stop the test. The reference is returned even when the module failed to
    // load.
    if (!error.empty())
        ADD_FAILURE() << error;
    return plugin;
}

// The record is byte-packed: its fields are copied out before they are compared.
void ExpectInfo(const PictureInfo& info, int width, int height, int depth)
{
    EXPECT_EQ(std::int32_t{info.left}, 0);
    EXPECT_EQ(std::int32_t{info.top}, 0);
    EXPECT_EQ(std::int32_t{info.width}, width);
    EXPECT_EQ(std::int32_t{info.height}, height);
    EXPECT_EQ(std::uint16_t{info.x_density}, 0);
    EXPECT_EQ(std::uint16_t{info.y_density}, 0);
    EXPECT_EQ(std::int16_t{info.colorDepth}, depth);
    EXPECT_EQ(HLOCAL{info.hInfo}, nullptr);
}

HostBitmap CallGetPicture(const PluginLibrary& plugin, const char* source, unsigned flags, ProgressCallback progress,
                          std::intptr_t hostValue)
{
    BitmapBlocks bitmap;
    const int result = plugin.getPicture(source, 0, flags, bitmap.HeaderOut(), bitmap.PixelsOut(), progress, hostValue);
    return CopyHandedOver(result, bitmap);
}

HostBitmap CopyHandedOver(int result, BitmapBlocks& bitmap)
{
    HostBitmap copy;
    copy.result = result;
    copy.headerSet = bitmap.HasHeader();
    copy.pixelsSet = bitmap.HasPixels();
    if (copy.headerSet) {
        const std::uint8_t* header = bitmap.HeaderBytes();
        copy.header.assign(header, header + BitmapHeaderBytes);
        // The number of pixel bytes copied is the size the header declares. A declared size of 0
        // leaves pixels empty even when the pixel block was set.
        const std::uint32_t size = DibHeader(header).ImageBytes();
        if (copy.pixelsSet && size > 0) {
            const std::uint8_t* bits = bitmap.PixelBytes();
            copy.pixels.assign(bits, bits + size);
        }
    }
    // Release runs on every path after the copy, so the returned HostBitmap holds nothing of the
    // host's.
    bitmap.Release();
    return copy;
}
