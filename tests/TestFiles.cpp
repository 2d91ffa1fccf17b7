/*
 * Provides the helpers the tests share: unique temporary paths and files, whole-file reads and
 * writes, little- and big-endian byte appenders, a per-run cache of loaded plug-in modules, and a
 * call into a plug-in's GetPicture. FreshTempPath feeds TempFile. CallGetPicture copies the header
 * and pixels the plug-in returns out of host-allocated blocks, sizing the pixel copy with
 * LoadLe32, and then frees those blocks.
 */
#include "TestFiles.h"

#include <atomic>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>

namespace {

// Counts every path handed out in this process, so no two names in a run repeat; it is atomic so
// tests on several threads still get distinct numbers.
std::atomic<int> fileCounter{0};

}  // namespace

std::string FreshTempPath(const std::string& suffix)
{
    // Computed on the first call and shared by every later name; mixing in the counter's address
    // lets two runs started in the same second differ when that address differs.
    static const std::string stamp = std::to_string(static_cast<long long>(std::time(nullptr)) ^
                                                    reinterpret_cast<std::uintptr_t>(&fileCounter));
    const auto name = "spitests-" + stamp + "-" + std::to_string(fileCounter++) + suffix;
    return (std::filesystem::temp_directory_path() / name).string();
}

TempFile::TempFile(const Bytes& bytes, const std::string& suffix) : path(FreshTempPath(suffix))
{
    WriteAll(path, bytes);
}

TempFile::~TempFile()
{
    // The result of remove is ignored, so a test that already deleted the file does no harm here.
    std::remove(path.c_str());
}

Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty result rather than an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void AppendLe(Bytes& bytes, int count, std::uint32_t value)
{
    // Byte i is value shifted right by 8*i, so 0x1234 with count 2 appends 0x34 then 0x12, and
    // bytes above count are dropped.
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendLe16(Bytes& bytes, std::uint32_t value)
{
    AppendLe(bytes, 2, value);
}

void AppendLe32(Bytes& bytes, std::uint32_t value)
{
    AppendLe(bytes, 4, value);
}

void AppendBe16(Bytes& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

std::uint32_t LoadLe32(const std::uint8_t* at)
{
    // The top byte is widened to 32 bits before its shift so bit 31 is not set in a signed int;
    // bytes 12 34 56 78 give 0x78563412.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

const PluginLibrary& Plugin(const std::string& name)
{
    // Entries stay for the whole run; a failed Open is reported once and its library stays cached,
    // so later calls return it without trying again.
    static std::map<std::string, std::unique_ptr<PluginLibrary>> loaded;
    auto& slot = loaded[name];
    if (slot == nullptr) {
        slot = std::make_unique<PluginLibrary>();
        std::string error;
        if (!slot->Open(name, error))
            ADD_FAILURE() << error;
    }
    return *slot;
}

HostBitmap CallGetPicture(const PluginLibrary& plugin, const char* source, unsigned flags,
                          ProgressCallback progress, std::intptr_t hostValue)
{
    HostBitmap bitmap;
    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    bitmap.result = plugin.getPicture(source, 0, flags, &header, &pixels, progress, hostValue);
    bitmap.headerSet = header != nullptr;
    bitmap.pixelsSet = pixels != nullptr;
    if (header != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(LocalLock(header));
        // 40 bytes is the BITMAPINFOHEADER size, and its biSizeImage field at offset 20 gives the
        // number of pixel bytes to copy.
        bitmap.header.assign(bytes, bytes + 40);
        if (pixels != nullptr) {
            const std::uint32_t size = LoadLe32(bytes + 20);
            const auto* bits = static_cast<const std::uint8_t*>(LocalLock(pixels));
            // A zero size leaves pixels empty while pixelsSet still records that a block was
            // handed over.
            if (size > 0)
                bitmap.pixels.assign(bits, bits + size);
        }
    }
    // Each non-null block is unlocked and freed whether or not it was copied, so nothing the
    // plug-in allocated stays behind after the call.
    for (HLOCAL block : {header, pixels}) {
        if (block != nullptr) {
            LocalUnlock(block);
            LocalFree(block);
        }
    }
    return bitmap;
}
