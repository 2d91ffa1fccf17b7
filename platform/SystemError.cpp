#include "platform/SystemError.h"

#ifdef _WIN32
#include "platform/Windows.h"
#else
#include <cerrno>
#include <cstring>
#endif

int LastSystemError()
{
    // A failure the system gave no code for still has to read as a failure.
#ifdef _WIN32
    const DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : ERROR_WRITE_FAULT;
#else
    return errno != 0 ? errno : EIO;
#endif
}

std::string SystemErrorText(int code)
{
#ifdef _WIN32
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    // The system's texts end with a line break, which would split the caller's message.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        --length;
    if (length == 0)
        return "error " + std::to_string(code);
    // Some texts name their subject with an insert ("Bad EXE format for %1."); callers name the
    // file themselves.
    std::string message(text, length);
    for (std::size_t at = message.find(" for %1"); at != std::string::npos; at = message.find(" for %1"))
        message.erase(at, 7);
    for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1"))
        message.replace(at, 2, "the file");
    return message;
#else
    return std::strerror(code);
#endif
}
