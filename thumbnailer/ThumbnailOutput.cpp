#include "thumbnailer/ThumbnailOutput.h"

#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAll(int file, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(file, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return fsync(file) == 0;
}

// Fills the file at `path` when it is an empty regular file, opened without following a link;
// `filled` tells whether it was one.
bool FillEmptyFile(const std::string& path, const void* bytes, std::size_t size, bool& filled, std::string& error)
{
    filled = false;
    const int file = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return true;
    struct stat status { };
    // Checked on the open file itself, so the file checked is the file written.
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0 || status.st_nlink != 1) {
        close(file);
        return true;
    }
    filled = true;
    const bool written = WriteAll(file, static_cast<const std::uint8_t*>(bytes), size);
    const int code = errno;
    // On failure empty again, as it was: the caller reads no half thumbnail.
    const bool emptied = !written && ftruncate(file, 0) == 0;
    if (close(file) == 0 && written)
        return true;
    error = "cannot write " + path + ": " + std::strerror(written ? errno : code);
    if (!written && !emptied)
        error += " (the file is left partly written)";
    return false;
}

}  // namespace

bool WriteThumbnailOutput(const std::string& path, const void* bytes, std::size_t size, std::string& error)
{
    bool filled = false;
    if (!FillEmptyFile(path, bytes, size, filled, error))
        return false;
    return filled || WriteOutputFile(path, {{bytes, size}}, error);
}
