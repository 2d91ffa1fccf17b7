// The system's own words for a failure code: strerror for errno values, FormatMessage for
// Windows' GetLastError values.
#pragma once

#include <string>

// The code of the last failed call: errno, or GetLastError() on Windows.
int LastSystemError();
// "No such file or directory", "Permission denied", "No space left on device", ...
std::string SystemErrorText(int code);
