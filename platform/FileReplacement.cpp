#include "platform/FileReplacement.h"

#include "platform/SystemError.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include "platform/Windows.h"

#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

// Six characters from 62 give 5.6e10 names; a name that exists already is skipped, so the
// suffix only has to make collisions rare, not impossible.
constexpr int suffixLength = 6;
constexpr int creationAttempts = 100;
// A file name is at most 255 bytes on the common file systems: a long target name is cut in the
// temporary's name, which only has to be unique and recognisable.
constexpr std::size_t longestName = 255 - 2 - suffixLength;

std::atomic<unsigned long long> temporaryCounter{0};

unsigned long long Mix(unsigned long long value)
{
    // splitmix64's finaliser: neighbouring inputs give unrelated suffixes.
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

bool IsSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

// The length of the folder part of `path`, its last separator included: 0 for a bare name.
std::size_t FolderLength(const char* path)
{
    std::size_t length = std::strlen(path);
    while (length > 0 && !IsSeparator(path[length - 1]))
        --length;
    return length;
}

// "FOLDER/.NAME.XXXXXX" for the target "FOLDER/NAME", the X's left for the caller to fill;
// hidden, so that a file left by a killed program does not pass for the user's own.
char* TemporaryTemplate(const char* target)
{
    const std::size_t folderLength = FolderLength(target);
    const char* name = target + folderLength;
    const std::size_t nameLength = std::min(std::strlen(name), longestName);
    const std::size_t length = folderLength + 1 + nameLength + 1 + suffixLength;
    auto* path = static_cast<char*>(std::malloc(length + 1));
    if (path == nullptr)
        return nullptr;
    std::memcpy(path, target, folderLength);
    char* at = path + folderLength;
    *at++ = '.';
    std::memcpy(at, name, nameLength);
    at += nameLength;
    *at++ = '.';
    std::memset(at, 'X', suffixLength);
    at[suffixLength] = '\0';
    return path;
}

void FillSuffix(char* path, unsigned long long noise)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long value = Mix(noise ^ Mix(temporaryCounter.fetch_add(1)));
    char* suffix = path + std::strlen(path) - suffixLength;
    for (int k = 0; k < suffixLength; ++k) {
        suffix[k] = alphabet[value % 62];
        value /= 62;
    }
}

}  // namespace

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

#ifndef _WIN32

namespace {

char* Duplicate(const char* text, std::size_t length)
{
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}


// The temporaries in progress, for the signal handlers. A slot's path is written while the
// slot is Claimed and read by a handler only once it is Active; the atomics are lock-free, so
// a handler may read them.
enum SlotState : int { Free, Claimed, Active };
struct SignalSlot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
constexpr int slotCount = 8;
SignalSlot signalSlots[slotCount];
const int removingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A temporary whose name does not fit, or beyond the slots, is only left behind by a signal:
// the replacement itself works all the same.
int RegisterTemporary(const char* path)
{
    if (std::strlen(path) >= PATH_MAX)
        return -1;
    for (int k = 0; k < slotCount; ++k) {
        int expected = Free;
        if (signalSlots[k].state.compare_exchange_strong(expected, Claimed)) {
            std::strcpy(signalSlots[k].path, path);
            signalSlots[k].state.store(Active);
            return k;
        }
    }
    return -1;
}

void ForgetTemporary(int slot)
{
    if (slot >= 0)
        signalSlots[slot].state.store(Free);
}

extern "C" void RemoveTemporariesAndEnd(int signalNumber)
{
    // Only async-signal-safe calls: unlink, signal, raise.
    for (SignalSlot& slot : signalSlots) {
        if (slot.state.load() == Active)
            unlink(slot.path);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Blocks the removing signals from creating a temporary until it is registered: a handler
// running in between would leave it behind.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (int signalNumber : removingSignals)
            sigaddset(&held, signalNumber);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};

constexpr int mostLinks = 40;  // as the kernel's own limit on a chain of links

// Follows `path` through symlinks to the file it finally names, which may not exist yet (a
// dangling link: the save creates its target). The folders along the way are left as they are:
// the temporary goes beside the final name, and rename works within any folder.
char* ResolveLinks(const char* path, struct stat& status, bool& exists, int& code)
{
    char* current = Duplicate(path, std::strlen(path));
    for (int hops = 0; current != nullptr; ++hops) {
        if (lstat(current, &status) != 0) {
            exists = false;
            if (errno == ENOENT)
                return current;
            code = errno;
            break;
        }
        exists = true;
        if (!S_ISLNK(status.st_mode))
            return current;
        char link[PATH_MAX];
        const ssize_t linkLength = hops < mostLinks ? readlink(current, link, sizeof link) : -1;
        if (linkLength < 0 || linkLength == static_cast<ssize_t>(sizeof link)) {
            code = hops >= mostLinks ? ELOOP : linkLength < 0 ? errno : ENAMETOOLONG;
            break;
        }
        // A relative link is relative to the folder that holds it.
        const std::size_t folderLength = link[0] == '/' ? 0 : FolderLength(current);
        char* next = static_cast<char*>(std::malloc(folderLength + static_cast<std::size_t>(linkLength) + 1));
        if (next != nullptr) {
            std::memcpy(next, current, folderLength);
            std::memcpy(next + folderLength, link, static_cast<std::size_t>(linkLength));
            next[folderLength + static_cast<std::size_t>(linkLength)] = '\0';
        }
        std::free(current);
        current = next;
    }
    if (current == nullptr)
        code = ENOMEM;
    std::free(current);
    return nullptr;
}

// Whether the user may replace the file `target` (status as lstat gave it, when it exists).
int ReplacementRefusal(const char* target, const struct stat& status, bool exists)
{
    if (exists) {
        if (S_ISDIR(status.st_mode))
            return EISDIR;
        // A device or a FIFO is not a file a rename may take the place of.
        if (!S_ISREG(status.st_mode))
            return ENOTSUP;
        // The file's other names would keep the old contents while this one gets the new:
        // writing it in place instead would lose the whole-or-nothing promise. Neither is what
        // the user asked, so a file with several names is refused.
        if (status.st_nlink > 1)
            return EMLINK;
        // AT_EACCESS: the effective user, who does the writing, not the real one.
        if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
            return errno;
    }
    const std::size_t folderLength = FolderLength(target);
    char* folder = folderLength == 0 ? Duplicate(".", 1) : Duplicate(target, folderLength);
    if (folder == nullptr)
        return ENOMEM;
    struct stat folderStatus {};
    int refusal = 0;
    if (stat(folder, &folderStatus) != 0)
        refusal = errno;
    else if (!S_ISDIR(folderStatus.st_mode))
        refusal = ENOTDIR;
    // The temporary is created in the folder and renamed there, so a writable file in a folder
    // the user cannot write cannot be replaced in one step: refused rather than written in place.
    else if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0)
        refusal = errno;
    // In a sticky folder (/tmp) only the owner of a file, or of the folder, may rename over it.
    else if (exists && (folderStatus.st_mode & S_ISVTX) != 0 && geteuid() != 0 && status.st_uid != geteuid() &&
             folderStatus.st_uid != geteuid())
        refusal = EPERM;
    std::free(folder);
    return refusal;
}

void SyncFolderOf(const char* path)
{
    // The rename is durable only once the folder is on the disk. The target is already
    // replaced, so a folder that cannot be synced (some file systems refuse) changes nothing.
    const std::size_t folderLength = FolderLength(path);
    char* folder = folderLength == 0 ? Duplicate(".", 1) : Duplicate(path, folderLength);
    if (folder == nullptr)
        return;
    const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
    std::free(folder);
}

unsigned long long Noise()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 30) ^
           (static_cast<unsigned long long>(getpid()) << 40);
}

}  // namespace

bool FileReplacement::Begin(const char* path)
{
    Abandon();
    error = 0;
    if (path == nullptr || path[0] == '\0')
        return Fail(ENOENT);
    struct stat status {};
    int code = 0;
    target = ResolveLinks(path, status, targetExists, code);
    if (target == nullptr)
        return Fail(code);
    code = ReplacementRefusal(target, status, targetExists);
    if (code != 0) {
        ForgetPaths();
        return Fail(code);
    }
    keptMode = status.st_mode & 07777;
    keptOwner = status.st_uid;
    keptGroup = status.st_gid;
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
        return Fail(ENOMEM);
    // A replaced file's contents are no one else's business until Commit gives the temporary
    // that file's permission bits; a new file gets what the umask allows from the start.
    const mode_t creationMode = targetExists ? 0600 : 0666;
    int descriptor = -1;
    {
        const SignalsHeld held;
        for (int attempt = 0; attempt < creationAttempts && descriptor < 0; ++attempt) {
            FillSuffix(temporary, Noise() ^ reinterpret_cast<std::uintptr_t>(this));
            // O_EXCL: an existing name, a symlink planted there included, is never opened.
            descriptor = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode);
            if (descriptor < 0 && errno != EEXIST)
                break;
        }
        if (descriptor < 0)
            return Fail(errno);
        signalSlot = RegisterTemporary(temporary);
    }
    stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        Fail(errno);
        close(descriptor);
        unlink(temporary);
        ForgetTemporary(signalSlot);
        signalSlot = -1;
        return false;
    }
    return true;
}

bool FileReplacement::Commit()
{
    if (stream == nullptr)
        return Fail(EBADF);
    const int descriptor = fileno(stream);
    if (std::fflush(stream) != 0)
        Fail(errno);
    // A write that failed earlier may have lost bytes that no later flush brings back.
    else if (std::ferror(stream) != 0)
        Fail(EIO);
    // EINVAL: a file system that has nothing to sync.
    else if (fsync(descriptor) != 0 && errno != EINVAL)
        Fail(errno);
    else if (targetExists) {
        // Owner first, as a change of owner clears the set-user-ID bits. Only root may give a
        // file away; anyone may try their own groups. The file stays the saver's otherwise.
        if (static_cast<long long>(geteuid()) != keptOwner || static_cast<long long>(getegid()) != keptGroup) {
            if (fchown(descriptor, static_cast<uid_t>(keptOwner), static_cast<gid_t>(keptGroup)) != 0)
                (void)!fchown(descriptor, static_cast<uid_t>(-1), static_cast<gid_t>(keptGroup));
        }
        if (fchmod(descriptor, static_cast<mode_t>(keptMode)) != 0)
            Fail(errno);
    }
    if (std::fclose(stream) != 0)
        Fail(errno);
    stream = nullptr;
    if (error == 0 && std::rename(temporary, target) != 0)
        Fail(errno);
    if (error != 0) {
        Abandon();
        return false;
    }
    // Forgotten only after the rename: a signal in between unlinks a name that no longer exists.
    ForgetTemporary(signalSlot);
    signalSlot = -1;
    SyncFolderOf(target);
    ForgetPaths();
    return true;
}

void FileReplacement::Abandon()
{
    if (stream != nullptr)
        std::fclose(stream);
    stream = nullptr;
    if (temporary != nullptr)
        unlink(temporary);
    ForgetTemporary(signalSlot);
    signalSlot = -1;
    ForgetPaths();
}

void RemoveTemporaryOnSignals()
{
    for (int signalNumber : removingSignals) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (int other : removingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signalNumber, &action, nullptr);
    }
    // Past the file-size limit a write then fails, and the failure removes the temporary.
    std::signal(SIGXFSZ, SIG_IGN);
}

#else

namespace {

// The attributes SetFileAttributes accepts, of those the replaced file had.
DWORD KeptAttributes(unsigned long attributes)
{
    constexpr DWORD settable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                               FILE_ATTRIBUTE_TEMPORARY;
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
    return static_cast<unsigned long long>(now.QuadPart) ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 40);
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
    for (int attempt = 0; attempt < creationAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        FillSuffix(temporary, Noise() ^ reinterpret_cast<std::uintptr_t>(this));
        // CREATE_NEW: an existing name is never opened.
        file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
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

#endif
