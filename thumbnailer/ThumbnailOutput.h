// Where the thumbnailer writes its PNG. A thumbnail service may create the output file itself
// and read the thumbnail through the handle it keeps open (XFCE's tumbler does): a new file
// renamed over that name would leave the service reading its own empty file. So an existing
// empty regular file is filled in place; it has no contents that a failed write could lose,
// and it is left empty again when the write fails. Any other output is replaced whole or not at
// all, as every file the tools write.
#pragma once

#include <cstddef>
#include <string>

bool WriteThumbnailOutput(const std::string& path, const void* bytes, std::size_t size, std::string& error);
