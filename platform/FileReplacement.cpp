#include "platform/FileReplacement.h"

#include <cstdlib>

FileReplacement::~FileReplacement()
{
    Abandon();
}

std::FILE* FileReplacement::Stream() const
{
    return stream;
}

int FileReplacement::Error() const
{
    return error;
}

bool FileReplacement::Fail(int code)
{
    if (error == 0)
        error = code;
    return false;
}

void FileReplacement::ForgetPaths()
{
    std::free(target);
    std::free(temporary);
    target = nullptr;
    temporary = nullptr;
    targetExists = false;
}
