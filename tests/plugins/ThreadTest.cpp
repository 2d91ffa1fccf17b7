// A host may call the plug-ins from several threads at once (a viewer prefetching the next
// picture while a thumbnail worker reads another). Eight threads convert different files of
// both formats through every entry point of both real modules, round after round, and each
// answer must be the one a single thread gets.
#include "PicEncoder.h"
#include "TestFiles.h"
#include "ZitFormatCases.h"
#include "zit/ZitHeader.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <thread>

namespace {

constexpr int ThreadCount = 8;
constexpr int Rounds = 12;

std::uint32_t Next(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A texture of `format` whose palette and pixel blocks hold noise, with its chain when `flags`
// asks for one.
Bytes NoisyTexture(int format, int paletteCount, int flags, int width, int height, std::uint32_t seed)
{
    Bytes bytes = ZitHeaderFile(format, paletteCount, flags, width, height);
    const ZitHeader header = ZitHeader::Parse(bytes.data());
    std::uint32_t state = seed | 1;
    for (std::int64_t i = 0; i < header.PaletteSize() + header.PixelBlockSize(); ++i)
        bytes.push_back(static_cast<std::uint8_t>(Next(state)));
    return bytes;
}

struct Source {
    std::string module;
    // Resolved before any thread starts.
    const PluginLibrary* plugin = nullptr;
    std::unique_ptr<TempFile> file;
    Bytes bytes;
    // What one thread alone gets.
    std::string strings[4];
    int supported = -1;
    PictureInfo info{};
    HostBitmap bitmap;
};

std::vector<Source> MakeSources()
{
    std::vector<Source> sources;
    const auto add = [&](const char* module, const char* suffix, Bytes bytes) {
        Source source;
        source.module = module;
        source.plugin = &Plugin(module);
        source.file = std::make_unique<TempFile>(bytes, suffix);
        source.bytes = std::move(bytes);
        sources.push_back(std::move(source));
    };
    add("KOBRAN.spi", ".zit", NoisyTexture(0x2084, 0, 0, 61, 47, 1));
    add("KOBRAN.spi", ".zit", NoisyTexture(0x1002, 0, 1, 80, 33, 2));
    add("KOBRAN.spi", ".zit", NoisyTexture(0x8812, 256, 0, 45, 70, 3));
    add("KOBRAN.spi", ".zit", NoisyTexture(0x8403, 16, 1, 64, 64, 4));
    add("KOBRAN.spi", ".zit", NoisyTexture(0x1803, 0, 0, 33, 90, 5));
    add("DESMOL.spi", ".pic", EncodePic(PatternPicture(77, 41, 6), PicMixed, true));
    add("DESMOL.spi", ".pic", EncodePic(PatternPicture(50, 66, 7), PicMixed, false));
    add("DESMOL.spi", ".pic", EncodePic(PatternPicture(64, 30, 8), PicStored, true));
    add("DESMOL.spi", ".pic", EncodePic(PatternPicture(31, 59, 9), PicStored, false));
    return sources;
}

std::string InfoString(const PluginLibrary& plugin, int index)
{
    char buffer[256] = {};
    const int length = plugin.getPluginInfo(index, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

bool SameInfo(const PictureInfo& a, const PictureInfo& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           a.x_density == b.x_density && a.y_density == b.y_density && a.colorDepth == b.colorDepth &&
           a.hInfo == b.hInfo;
}

// One pass over every entry point for `source`; its answers, or what differed from `expected`.
std::string Convert(const Source& source, Source* answers, const Source* expected)
{
    const PluginLibrary& plugin = *source.plugin;
    Source local;
    Source& out = answers != nullptr ? *answers : local;
    for (int index = 0; index < 4; ++index)
        out.strings[index] = InfoString(plugin, index);
    // From the bytes in memory, and from a handle of the thread's own.
    out.supported = plugin.isSupported(source.file->c_str(), reinterpret_cast<std::uintptr_t>(source.bytes.data()));
    const HANDLE handle = CreateFileA(source.file->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return source.file->Path() + ": cannot open a handle";
    if (plugin.isSupported(source.file->c_str(), reinterpret_cast<std::uintptr_t>(handle)) != out.supported)
        out.supported = -1;
    CloseHandle(handle);
    PictureInfo info{};
    const int infoResult = plugin.getPictureInfo(source.file->c_str(), 0, 0, &info);
    out.info = info;
    out.bitmap = CallGetPicture(plugin, source.file->c_str());
    if (infoResult != Success || out.bitmap.result != Success)
        return source.file->Path() + ": GetPictureInfo or GetPicture failed";
    if (expected == nullptr)
        return {};
    for (int index = 0; index < 4; ++index) {
        if (out.strings[index] != expected->strings[index])
            return source.module + ": GetPluginInfo " + std::to_string(index) + " differs";
    }
    if (out.supported != expected->supported)
        return source.file->Path() + ": IsSupported differs";
    if (!SameInfo(out.info, expected->info))
        return source.file->Path() + ": GetPictureInfo differs";
    if (out.bitmap.header != expected->bitmap.header || out.bitmap.pixels != expected->bitmap.pixels)
        return source.file->Path() + ": the bitmap differs";
    return {};
}

TEST(Threads, ConcurrentConversionsMatchSingleThreadedOnes)
{
    std::vector<Source> sources = MakeSources();
    for (Source& source : sources) {
        const std::string failure = Convert(source, &source, nullptr);
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_EQ(source.supported, 1);
    }
    // Each thread walks the files from its own starting point, so different files are open at
    // once; the first difference each thread meets is kept for the report.
    std::vector<std::string> failures(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < Rounds && failures[t].empty(); ++round) {
                for (std::size_t i = 0; i < sources.size() && failures[t].empty(); ++i) {
                    const Source& source = sources[(i + static_cast<std::size_t>(t)) % sources.size()];
                    failures[t] = Convert(source, nullptr, &source);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < ThreadCount; ++t)
        EXPECT_TRUE(failures[t].empty()) << "thread " << t << ": " << failures[t];
}

}  // namespace
