// Helpers the tests share: temporary files, and a host's view of a plug-in module loaded from
// beside the test program. The byte builders are the fixtures' (Bytes.h).
#pragma once

#include "Bytes.h"
#include "host/Bitmap.h"
#include "host/PluginLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The plug-in module `name` ("KOBRAN.spi"), loaded once for the whole run; a module that does
// not load fails the test that asks for it.
const PluginLibrary& Plugin(const std::string& name);

// Every field of the record that GetPictureInfo fills, the ones the pictures never use as 0.
void ExpectInfo(const PictureInfo& info, int width, int height, int depth);

// What GetPicture handed over, copied out of the host blocks (which are then freed).
struct HostBitmap {
    int result = -100;
    bool headerSet = false;
    bool pixelsSet = false;
    Bytes header;  // 40 bytes when set
    Bytes pixels;  // biSizeImage bytes when set

    // Only when the header was set.
    DibHeader Dib() const { return DibHeader(header.data()); }
};

HostBitmap CallGetPicture(const PluginLibrary& plugin, const char* source, unsigned flags = 0,
                          ProgressCallback progress = nullptr, std::intptr_t hostValue = 0);

// What a call that answered `result` handed over in `bitmap`, copied out; the blocks are then
// given back.
HostBitmap CopyHandedOver(int result, BitmapBlocks& bitmap);
