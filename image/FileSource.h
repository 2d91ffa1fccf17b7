// A file opened with stdio, read as a picture from where it stands: its length is told, so a
// costly picture is judged at once and no bytes are held, and it is sought past what a level
// does not need. POSIX builds (the desktop hosts and the thumbnailer).
#pragma once

#include "image/PictureDriver.h"

#include <cstdio>
#include <sys/types.h>

class FileSource final : public PictureSource {
public:
    explicit FileSource(std::FILE* file);

    bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override;
    bool Length(std::uint64_t& bytes) override;
    bool Seek(std::uint64_t offset) override;

private:
    std::FILE* file;
    off_t start;
};
