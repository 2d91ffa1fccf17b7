// FileReplacement's steps on POSIX systems: links resolved, the temporary made with O_EXCL, its
// mode and owner given the target's, renamed over the target and the folder synced; the signal
// handlers that remove a temporary in progress.
#include "platform/FileReplacementSystem.h"

#include "platform/TemporaryName.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

const int removingSignals[] = {SIGINT, SIGTERM, SIGHUP};
thread_local sigset_t signalsBeforeHolding;

extern "C" void RemoveTemporariesAndEnd(int signalNumber)
{
    // Only async-signal-safe calls: unlink (through Remove), signal, raise.
    file_replacement::RemoveTemporariesInProgress();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The folder that holds `path`, from malloc: "." for a bare name; null when memory is short.
char* FolderOf(const char* path)
{
    const std::size_t folderLength = FolderLength(path);
    return folderLength == 0 ? Duplicate(".", 1) : Duplicate(path, folderLength);
}

// The kernel's protected_symlinks rule, kept whatever its setting: in a sticky folder anyone may
// write (/tmp), another user may have planted the link to lead the save onto the user's own
// file, so it is followed only when it is the user's or the folder owner's.
int LinkRefusal(const char* link, const struct stat& linkStatus)
{
    if (linkStatus.st_uid == geteuid())
        return 0;
    char* folder = FolderOf(link);
    if (folder == nullptr)
        return ENOMEM;
    struct stat folderStatus { };
    int refusal = stat(folder, &folderStatus) != 0 ? errno : 0;
    constexpr mode_t shared = S_ISVTX | S_IWOTH;
    if (refusal == 0 && (folderStatus.st_mode & shared) == shared && folderStatus.st_uid != linkStatus.st_uid)
        refusal = EACCES;
    std::free(folder);
    return refusal;
}

constexpr int MaxLinks = 40;  // as the kernel's own limit on a chain of links

// `first`, a slash when both sides are named, then `second`: from malloc, null when memory is short.
char* Joined(const char* first, std::size_t firstLength, const char* second, std::size_t secondLength)
{
    const bool slash = firstLength > 0 && secondLength > 0 && first[firstLength - 1] != '/';
    const std::size_t length = firstLength + (slash ? 1 : 0) + secondLength;
    auto* joined = static_cast<char*>(std::malloc(length + 1));
    if (joined == nullptr)
        return nullptr;
    std::memcpy(joined, first, firstLength);
    if (slash)
        joined[firstLength] = '/';
    std::memcpy(joined + length - secondLength, second, secondLength);
    joined[length] = '\0';
    return joined;
}

// Follows `path` through symlinks to the file it finally names, which may not exist yet (a
// dangling link: the save creates its target). Every component is walked, not only the last:
// a stranger's link to a folder (SHARED/out -> the user's folder) leads the save as surely as a
// link to a file, so the link rule is asked of each link on the way. The result names no link.
char* ResolveLinks(const char* path, struct stat& status, bool& exists, int& code)
{
    // `resolved`: the folders walked so far, links already replaced; `pending`: what is left.
    char* resolved = Duplicate(path[0] == '/' ? "/" : "", path[0] == '/' ? 1 : 0);
    char* pending = Duplicate(path, std::strlen(path));
    const char* rest = pending;
    int hops = 0;
    code = 0;
    while (resolved != nullptr && pending != nullptr && code == 0) {
        while (*rest == '/')
            ++rest;
        const char* componentEnd = std::strchr(rest, '/');
        if (componentEnd == nullptr)
            componentEnd = rest + std::strlen(rest);
        const char* following = componentEnd;
        while (*following == '/')
            ++following;
        const bool last = *following == '\0';
        // A bare "" or "/" has no component: it names itself.
        char* candidate = rest == componentEnd ? Duplicate(resolved, std::strlen(resolved))
                                               : Joined(resolved, std::strlen(resolved), rest,
                                                        static_cast<std::size_t>(componentEnd - rest));
        if (candidate == nullptr)
            break;
        if (lstat(candidate, &status) != 0) {
            exists = false;
            if (errno == ENOENT && last) {
                std::free(resolved);
                std::free(pending);
                return candidate;
            }
            code = errno;
        } else if (!S_ISLNK(status.st_mode)) {
            exists = true;
            if (last) {
                std::free(resolved);
                std::free(pending);
                return candidate;
            }
            std::free(resolved);
            resolved = candidate;
            candidate = nullptr;
            rest = following;
            continue;
        } else if ((code = LinkRefusal(candidate, status)) == 0) {
            char link[PATH_MAX];
            const ssize_t linkLength = ++hops <= MaxLinks ? readlink(candidate, link, sizeof link) : -1;
            if (linkLength <= 0 || linkLength == static_cast<ssize_t>(sizeof link)) {
                code = hops > MaxLinks ? ELOOP : linkLength < 0 ? errno : linkLength == 0 ? ENOENT : ENAMETOOLONG;
            } else {
                // The link's text takes its place; a relative one starts from the folder that holds it.
                char* next = Joined(link, static_cast<std::size_t>(linkLength), following, std::strlen(following));
                std::free(pending);
                pending = next;
                rest = pending;
                if (link[0] == '/') {
                    std::free(resolved);
                    resolved = Duplicate("/", 1);
                }
            }
        }
        std::free(candidate);
    }
    if (code == 0)
        code = ENOMEM;
    std::free(resolved);
    std::free(pending);
    return nullptr;
}

void SyncFolderOf(const char* path)
{
    // The rename is durable only once the folder is on the disk. The target is already
    // replaced, so a folder that cannot be synced (some file systems refuse) changes nothing.
    char* folder = FolderOf(path);
    if (folder == nullptr)
        return;
    const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
    std::free(folder);
}

}  // namespace

namespace file_replacement {

const int noNameCode = ENOENT;
const int noMemoryCode = ENOMEM;
const int noStreamCode = EBADF;
const int lostWriteCode = EIO;

char* ResolveTarget(const char* path, ReplacedFile& facts, int& code)
{
    struct stat status { };
    bool exists = false;
    char* target = ResolveLinks(path, status, exists, code);
    facts = {};
    if (target != nullptr && exists) {
        facts.exists = true;
        facts.mode = status.st_mode;
        facts.links = status.st_nlink;
        facts.owner = status.st_uid;
        facts.group = status.st_gid;
    }
    return target;
}

int ReplacementRefusal(const char* target, const ReplacedFile& status)
{
    const bool exists = status.exists;
    if (exists) {
        if (S_ISDIR(status.mode))
            return EISDIR;
        // A device or a FIFO is not a file a rename may take the place of.
        if (!S_ISREG(status.mode))
            return ENOTSUP;
        // The file's other names would keep the old contents while this one gets the new:
        // writing it in place instead would lose the whole-or-nothing promise. Neither is what
        // the user asked, so a file with several names is refused.
        if (status.links > 1)
            return EMLINK;
        // AT_EACCESS: the effective user, who does the writing, not the real one.
        if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
            return errno;
    }
    char* folder = FolderOf(target);
    if (folder == nullptr)
        return ENOMEM;
    struct stat folderStatus { };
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
    else if (exists && (folderStatus.st_mode & S_ISVTX) != 0 && geteuid() != 0 &&
             status.owner != static_cast<long long>(geteuid()) && folderStatus.st_uid != geteuid())
        refusal = EPERM;
    std::free(folder);
    return refusal;
}

unsigned long long Noise()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 30) ^
           (static_cast<unsigned long long>(getpid()) << 40);
}

std::FILE* CreateExclusive(const char* path, bool replacing, int& code)
{
    // A replaced file's contents are no one else's business until SecureTemporary gives the
    // temporary that file's permission bits; a new file gets what the umask allows from the start.
    const mode_t creationMode = replacing ? 0600 : 0666;
    // O_EXCL: an existing name, a symlink planted there included, is never opened.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode);
    if (descriptor < 0) {
        code = errno;
        return nullptr;
    }
    std::FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        code = errno;
        close(descriptor);
        unlink(path);
    }
    return stream;
}

bool NameTaken(int code)
{
    return code == EEXIST;
}

void HoldRemovingSignals()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signalNumber : removingSignals)
        sigaddset(&held, signalNumber);
    pthread_sigmask(SIG_BLOCK, &held, &signalsBeforeHolding);
}

void ReleaseRemovingSignals()
{
    pthread_sigmask(SIG_SETMASK, &signalsBeforeHolding, nullptr);
}

int SecureTemporary(std::FILE* stream, const ReplacedFile& kept)
{
    const int descriptor = fileno(stream);
    // EINVAL: a file system that has nothing to sync.
    if (fsync(descriptor) != 0 && errno != EINVAL)
        return errno;
    if (!kept.exists)
        return 0;
    // Owner first, as a change of owner clears the set-user-ID bits. Only root may give a
    // file away; anyone may try their own groups. The file stays the saver's otherwise.
    if (static_cast<long long>(geteuid()) != kept.owner || static_cast<long long>(getegid()) != kept.group) {
        if (fchown(descriptor, static_cast<uid_t>(kept.owner), static_cast<gid_t>(kept.group)) != 0)
            (void)!fchown(descriptor, static_cast<uid_t>(-1), static_cast<gid_t>(kept.group));
    }
    if (fchmod(descriptor, static_cast<mode_t>(kept.mode & 07777)) != 0)
        return errno;
    return 0;
}

int MoveOver(const char* temporary, const char* target, const ReplacedFile&)
{
    if (std::rename(temporary, target) != 0)
        return errno;
    SyncFolderOf(target);
    return 0;
}

void Remove(const char* path)
{
    unlink(path);
}

}  // namespace file_replacement

void RemoveTemporaryOnSignals()
{
    for (int signalNumber : removingSignals) {
        struct sigaction previous { };
        sigaction(signalNumber, nullptr, &previous);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action { };
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (int other : removingSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signalNumber, &action, nullptr);
    }
    // Past the file-size limit a write then fails, and the failure removes the temporary.
    std::signal(SIGXFSZ, SIG_IGN);
}
