// `zit info` of an arbitrary file: every header field, the stored levels and the warnings,
// for whatever 16 bytes (or fewer) the file starts with.
#include "fuzz/FuzzSupport.h"
#include "tools/zit/ZitTool.h"
#include "zit/ZitHeader.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string words[] = {"zit", "info", WriteInputFile(data, size)};
    char* arguments[] = {words[0].data(), words[1].data(), words[2].data()};
    const int status = RunZit(3, arguments);
    // A whole header that begins with "ZT" is a texture to describe; anything else is an error.
    const bool texture = size >= 16 && IsZitMagic(data);
    Require(status == (texture ? 0 : 1), "zit info answered otherwise than the file's first bytes say");
    return 0;
}
