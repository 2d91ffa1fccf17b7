/*
 * Maps each benchmark file name to a path in the temporary folder, writing the file from `make` on
 * the first request for that name and returning the stored path afterwards. The registry's
 * destructor deletes every recorded path at static destruction. ReadWholeFile and NoiseWord are
 * the helpers the generators and baselines share.
 */
#include "BenchFiles.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace {

struct Registry {
    std::map<std::string, std::string> paths;
    ~Registry()
    {
        for (const auto& entry : paths)
            std::remove(entry.second.c_str());
    }
};

Registry& Files()
{
    // Built on first call, so the map exists before any file is requested.
    static Registry registry;
    return registry;
}

}  // namespace

const std::string& BenchFile(const std::string& name, const std::function<Bytes()>& make)
{
    // A new name gets an empty path, and that empty path means "not yet written". A std::map node
    // never moves, so the returned reference stays valid.
    auto& path = Files().paths[name];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / ("spibench-" + name)).string();
        const Bytes bytes = make();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // If the file cannot be opened, the path is still recorded, and later calls return it
        // without writing again.
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
    return path;
}

Bytes ReadWholeFile(const std::string& path)
{
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened, or a short read below, yields empty bytes.
    if (file == nullptr)
        return bytes;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bytes.resize(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    std::fclose(file);
    return bytes;
}

std::uint32_t NoiseWord()
{
    // Xorshift with shifts 13, 17 and 5 and a fixed seed. One state is shared by all callers, so
    // the values depend on the order in which files are generated.
    static std::uint32_t state = 0x12345678;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
