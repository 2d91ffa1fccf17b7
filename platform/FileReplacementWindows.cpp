// FileReplacement's steps on Windows: the temporary made with CREATE_NEW beside the target,
// flushed, and moved over the target, whose attributes it is given.
#include "platform/FileReplacementSystem.h"

#include "platform/TemporaryName.h"
#include "platform/Windows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// The attributes SetFileAttributes accepts, of those the replaced file had.
DWORD KeptAttributes(unsigned long attributes)
{
    constexpr DWORD settable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;
    const DWORD kept = static_cast<DWORD>(attributes) & settable;
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// `path` made absolute, from malloc; null (with GetLastError set) when it cannot be.
char* FullPath(const char* path)
{
    const DWORD length = GetFullPathNameA(path, 0, nullptr, nullptr);
    if (length == 0)
        return nullptr;
    auto* full = static_cast<char*>(std::malloc(length));
    if (full == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const DWORD written = GetFullPathNameA(path, length, full, nullptr);
    if (written == 0 || written >= length) {
        std::free(full);
        if (written != 0)
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    return full;
}

}  // namespace

namespace file_replacement {

const int noNameCode = ERROR_PATH_NOT_FOUND;
const int noMemoryCode = ERROR_NOT_ENOUGH_MEMORY;
const int noStreamCode = ERROR_INVALID_HANDLE;
const int lostWriteCode = ERROR_WRITE_FAULT;

char* ResolveTarget(const char* path, ReplacedFile& facts, int& code)
{
    facts = {};
    // Links are not resolved here: MoveFileEx acts on the name it is given. The name is made
    // absolute: Wine's ReplaceFile fails on a bare name ("t.bmp") with "Directory name invalid",
    // and the temporary's folder is then always named.
    char* target = FullPath(path);
    if (target == nullptr) {
        code = static_cast<int>(GetLastError());
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        facts.exists = true;
        facts.mode = attributes;
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        // A missing file is created; a missing folder shows when the temporary cannot be.
        code = static_cast<int>(GetLastError());
        std::free(target);
        return nullptr;
    }
    return target;
}

int ReplacementRefusal(const char* target, const ReplacedFile& facts)
{
    if (!facts.exists)
        return 0;
    // What opening it for writing gives, and a code every version of the system has words for.
    if ((facts.mode & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        return ERROR_ACCESS_DENIED;
    // Opening for writing, changing nothing, asks the file's own permissions.
    const HANDLE probe = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    CloseHandle(probe);
    return 0;
}

unsigned long long Noise()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart) ^
           (static_cast<unsigned long long>(GetCurrentProcessId()) << 40);
}

std::FILE* CreateExclusive(const char* path, bool, int& code)
{
    // CREATE_NEW: an existing name is never opened. FILE_SHARE_DELETE: the console control
    // handler, on a thread of its own, may delete it while it is being written.
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        code = static_cast<int>(GetLastError());
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
    std::FILE* stream = descriptor != -1 ? _fdopen(descriptor, "wb") : nullptr;
    if (stream == nullptr) {
        code = ERROR_TOO_MANY_OPEN_FILES;
        if (descriptor != -1)
            _close(descriptor);
        else
            CloseHandle(file);
        DeleteFileA(path);
    }
    return stream;
}

bool NameTaken(int code)
{
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

void HoldRemovingSignals()
{
}

void ReleaseRemovingSignals()
{
}

int SecureTemporary(std::FILE* stream, const ReplacedFile&)
{
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) == 0)
        return static_cast<int>(GetLastError());
    return 0;
}

int MoveOver(const char* temporary, const char* target, const ReplacedFile& kept)
{
    // One move in place of the target. ReplaceFile would keep more of the old file (its
    // security and creation time) but, failing part-way, leaves a backup file of its own
    // beside the target (Wine's does so when another program holds the target); the
    // attributes the user sees are given back instead.
    if (MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        return static_cast<int>(GetLastError());
    if (kept.exists)
        SetFileAttributesA(target, KeptAttributes(kept.mode));
    return 0;
}

void Remove(const char* path)
{
    DeleteFileA(path);
}

}  // namespace file_replacement

namespace {

// Runs on a thread of its own when the console is told to stop the program (Ctrl-C, Ctrl-Break,
// its window closed, the user logging off). A temporary being written is deleted now, and goes
// with the program's last handle to it; FALSE lets the next handler, at last the system's, end
// the program as it would have ended.
BOOL WINAPI RemoveTemporariesAndEnd(DWORD)
{
    file_replacement::RemoveTemporariesInProgress();
    return FALSE;
}

}  // namespace

void RemoveTemporaryOnSignals()
{
    SetConsoleCtrlHandler(RemoveTemporariesAndEnd, TRUE);
}
