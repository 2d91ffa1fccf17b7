// The input a thumbnail service names: a path, or a file:// URI (the %u of a .thumbnailer
// file), percent-decoded into the path it stands for.
#pragma once

#include <string>

// False, with the reason in `error`, for a URI of another scheme or host, a malformed escape,
// or one that stands for a NUL byte (no path can hold it).
bool InputPath(const std::string& input, std::string& path, std::string& error);
