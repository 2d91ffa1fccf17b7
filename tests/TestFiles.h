// Helpers the tests share: temporary files, little byte builders, and a host's view of a
// plug-in module loaded from beside the test program.
#pragma once

#include "spi/PluginLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A file in the temporary folder holding `bytes`, removed when the object goes.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes, const std::string& suffix = ".bin");
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    const std::string& Path() const { return path; }
    const char* c_str() const { return path.c_str(); }

private:
    std::string path;
};

// A path in the temporary folder that names no file yet (unique within the run).
std::string FreshTempPath(const std::string& suffix = ".bin");
Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);

void AppendLe16(Bytes& bytes, std::uint32_t value);
void AppendLe32(Bytes& bytes, std::uint32_t value);
void AppendBe16(Bytes& bytes, std::uint32_t value);
void AppendLe(Bytes& bytes, int count, std::uint32_t value);

// The plug-in module `name` ("KOBRAN.spi"), loaded once for the whole run.
const PluginLibrary& Plugin(const std::string& name);

// What GetPicture handed over, copied out of the host blocks (which are then freed).
struct HostBitmap {
    int result = -100;
    bool headerSet = false;
    bool pixelsSet = false;
    Bytes header;  // 40 bytes when set
    Bytes pixels;  // biSizeImage bytes when set
};

HostBitmap CallGetPicture(const PluginLibrary& plugin, const char* source, unsigned flags = 0,
                          ProgressCallback progress = nullptr, std::intptr_t hostValue = 0);

std::uint32_t LoadLe32(const std::uint8_t* at);
