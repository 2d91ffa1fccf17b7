/*
 * Writes the new contents through FileReplacement: Begin opens the stream, each block goes through
 * fwrite, and Commit puts the file in place; any failed step returns false with "cannot write
 * PATH: REASON", and a failed fwrite first calls Abandon.
 */
#include "platform/OutputFile.h"

#include "platform/FileReplacement.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool WriteOutputFile(const std::string& path, const std::vector<ByteBlock>& blocks, std::string& error)
{
    FileReplacement replacement;
    if (!replacement.Begin(path.c_str())) {
        error = "cannot write " + path + ": " + SystemErrorText(replacement.Error());
        return false;
    }
    for (const ByteBlock& block : blocks) {
        errno = 0;
        // An empty block is skipped, because fwrite with a size of 0 returns 0 and would read as a
        // failure.
        if (block.size > 0 && std::fwrite(block.bytes, block.size, 1, replacement.Stream()) != 1) {
            // The C run time's own failure: errno, on Windows too.
            const int code = errno;
            replacement.Abandon();
            error = "cannot write " + path + ": " + (code != 0 ? std::strerror(code) : "the write failed");
            return false;
        }
    }
    if (!replacement.Commit()) {
        error = "cannot write " + path + ": " + SystemErrorText(replacement.Error());
        return false;
    }
    return true;
}
