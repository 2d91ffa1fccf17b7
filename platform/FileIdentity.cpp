/*
 * Reports what a path leads to, links followed: its kind, and its identity as a volume and an
 * index. On Windows the file is opened with no access and its handle is asked for type and
 * information; on POSIX one stat fills both. CheckRegularInput runs InspectFile and uses
 * FileKindName to build a message for any input that cannot be inspected or is not a regular file.
 */
#include "platform/FileIdentity.h"

#include "platform/SystemError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

#ifdef _WIN32
bool InspectFile(const char* path, FileFacts& facts, int& error)
{
    // No access asked for, every sharing mode allowed: only the file's facts are read, and
    // a file that another program holds open is inspected all the same. Backup semantics
    // let a folder be opened at all.
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return false;
    }
    // The type is read before the information is checked, so a device or pipe is still classified
    // when GetFileInformationByHandle fails; `error` holds that failure's code for the later false
    // return.
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD type = GetFileType(file);
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    error = known ? 0 : static_cast<int>(GetLastError());
    CloseHandle(file);
    if (type == FILE_TYPE_CHAR) {
        // CON, NUL, COM1: devices have no file index to compare.
        facts.kind = FileKind::Device;
        facts.identity = {};
        // A device counts as inspected even if its information could not be read, so the earlier
        // code is cleared.
        error = 0;
        return true;
    }
    if (type == FILE_TYPE_PIPE) {
        facts.kind = FileKind::Fifo;
        facts.identity = {};
        error = 0;
        return true;
    }
    if (!known)
        return false;
    facts.kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Folder : FileKind::Regular;
    facts.identity.volume = information.dwVolumeSerialNumber;
    // The index is two 32-bit halves joined: high 1 and low 5 give 0x100000005.
    facts.identity.index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}
#else
bool InspectFile(const char* path, FileFacts& facts, int& error)
{
    struct stat status { };
    // stat follows symlinks, so a link reports the kind and identity of the file it names.
    if (stat(path, &status) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    if (S_ISREG(status.st_mode))
        facts.kind = FileKind::Regular;
    else if (S_ISDIR(status.st_mode))
        facts.kind = FileKind::Folder;
    else if (S_ISFIFO(status.st_mode))
        facts.kind = FileKind::Fifo;
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        facts.kind = FileKind::Device;
    else if (S_ISSOCK(status.st_mode))
        facts.kind = FileKind::Socket;
    else
        facts.kind = FileKind::Other;
    // Two hard links to one file give the same volume and index pair.
    facts.identity.volume = static_cast<std::uint64_t>(status.st_dev);
    facts.identity.index = static_cast<std::uint64_t>(status.st_ino);
    return true;
}
#endif

const char* FileKindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Regular: return "a file";
    case FileKind::Folder: return "a folder";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::Device: return "a device";
    case FileKind::Socket: return "a socket";
    default: return "not a regular file";
    }
}

bool CheckRegularInput(const std::string& path, FileFacts& facts, std::string& error)
{
    int code = 0;
    if (!InspectFile(path.c_str(), facts, code)) {
        error = path + ": " + SystemErrorText(code);
        return false;
    }
    // Example: "in.pic is a FIFO, not a file that can be read".
    if (facts.kind != FileKind::Regular) {
        error = path + " is " + FileKindName(facts.kind) + ", not a file that can be read";
        return false;
    }
    return true;
}
