// FileReplacement on Windows: the temporary made with CREATE_NEW beside the target, flushed, and
// moved over the target, whose attributes it is given.
#include "platform/FileReplacement.h"

#include "platform/SystemError.h"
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

unsigned long long Noise()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart) ^
           (static_cast<unsigned long long>(GetCurrentProcessId()) << 40);
}

}  // namespace

bool FileReplacement::Begin(const char* path)
{
    Abandon();
    error = 0;
    if (path == nullptr || path[0] == '\0')
        return Fail(ERROR_PATH_NOT_FOUND);
    // Links are not resolved here: ReplaceFile and MoveFileEx act on the name they are given.
    // The name is made absolute: Wine's ReplaceFile fails on a bare name ("t.bmp") with
    // "Directory name invalid", and the temporary's folder is then always named.
    target = FullPath(path);
    if (target == nullptr)
        return Fail(static_cast<int>(GetLastError()));
    const DWORD attributes = GetFileAttributesA(target);
    int code = 0;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing file is created; a missing folder shows when the temporary cannot be.
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            code = static_cast<int>(GetLastError());
    } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        // What opening it for writing gives, and a code every version of the system has words for.
        code = ERROR_ACCESS_DENIED;
    } else {
        // Opening for writing, changing nothing, asks the file's own permissions.
        const HANDLE probe = CreateFileA(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            code = static_cast<int>(GetLastError());
        else
            CloseHandle(probe);
        targetExists = true;
        keptMode = attributes;
    }
    if (code != 0) {
        ForgetPaths();
        return Fail(code);
    }
    if (!CreateTemporary()) {
        ForgetPaths();
        return false;
    }
    return true;
}

bool FileReplacement::CreateTemporary()
{
    temporary = TemporaryTemplate(target);
    if (temporary == nullptr)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < temporaryCreationAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        FillSuffix(temporary, Noise() ^ reinterpret_cast<std::uintptr_t>(this));
        // CREATE_NEW: an existing name is never opened.
        file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return Fail(static_cast<int>(GetLastError()));
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
    stream = descriptor != -1 ? _fdopen(descriptor, "wb") : nullptr;
    if (stream == nullptr) {
        Fail(ERROR_TOO_MANY_OPEN_FILES);
        if (descriptor != -1)
            _close(descriptor);
        else
            CloseHandle(file);
        DeleteFileA(temporary);
        return false;
    }
    return true;
}

bool FileReplacement::Commit()
{
    if (stream == nullptr)
        return Fail(ERROR_INVALID_HANDLE);
    if (std::fflush(stream) != 0)
        Fail(LastSystemError());
    else if (std::ferror(stream) != 0)
        Fail(ERROR_WRITE_FAULT);
    else if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))) == 0)
        Fail(static_cast<int>(GetLastError()));
    if (std::fclose(stream) != 0)
        Fail(LastSystemError());
    stream = nullptr;
    if (error == 0) {
        // One move in place of the target. ReplaceFile would keep more of the old file (its
        // security and creation time) but, failing part-way, leaves a backup file of its own
        // beside the target (Wine's does so when another program holds the target); the
        // attributes the user sees are given back instead.
        if (MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
            Fail(static_cast<int>(GetLastError()));
        else if (targetExists)
            SetFileAttributesA(target, KeptAttributes(keptMode));
    }
    if (error != 0) {
        Abandon();
        return false;
    }
    ForgetPaths();
    return true;
}

void FileReplacement::Abandon()
{
    if (stream != nullptr)
        std::fclose(stream);
    stream = nullptr;
    if (temporary != nullptr)
        DeleteFileA(temporary);
    ForgetPaths();
}

void RemoveTemporaryOnSignals()
{
}
