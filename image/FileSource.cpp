/*
 * Reads a stdio stream as a picture source whose offsets, for its length and seeks alike, count
 * from where the stream stood when constructed.
 */
#include "image/FileSource.h"

#include <sys/stat.h>

FileSource::FileSource(std::FILE* file) : file(file), start(ftello(file))
{
}

bool FileSource::Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got)
{
    got = std::fread(buffer, 1, capacity, file);
    return std::ferror(file) == 0;
}

bool FileSource::Length(std::uint64_t& bytes)
{
    struct stat status { };
    // There is no length for a pipe or other non-regular file, or when the starting offset could
    // not be told (-1).
    if (start < 0 || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < start)
        return false;
    bytes = static_cast<std::uint64_t>(status.st_size - start);
    return true;
}

bool FileSource::Seek(std::uint64_t offset)
{
    return start >= 0 && fseeko(file, start + static_cast<off_t>(offset), SEEK_SET) == 0;
}
