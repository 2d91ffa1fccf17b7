// Writing a file the user owns whole or not at all. The new contents go into a temporary
// file created exclusively beside the target (never an existing name, so no link planted
// there is followed and nobody's file of that name is touched), are flushed to the disk and
// then replace the target in one step. Until then the target is untouched, and every failure
// removes the temporary.
#pragma once

#include <cstdio>

// What a replaced file is before the replacement, and what the new one keeps of it.
struct ReplacedFile {
    bool exists = false;
    unsigned long mode = 0;   // st_mode on POSIX; the attributes on Windows
    unsigned long links = 0;  // how many names it has (POSIX)
    long long owner = -1;
    long long group = -1;
};

class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    // An uncommitted replacement is abandoned: the temporary goes, the target stays.
    ~FileReplacement();

    // Resolves a symlinked target to the file it names, refuses a target the user could not
    // write (a read-only file, a folder, an unwritable folder or path) and creates the
    // temporary. False, with Error() set and nothing created, when any of that fails.
    // Also refused on POSIX: a device or FIFO (ENOTSUP), a file with several hard links
    // (EMLINK: the rename would leave its other names with the old contents) and a writable
    // file in a folder the user cannot write (the rename needs the folder).
    bool Begin(const char* target);
    // The temporary as a binary stdio stream; null before Begin or after Commit or Abandon.
    std::FILE* Stream() const;
    // Flushes and syncs the temporary, gives it the target's permission bits (a new file gets
    // what the user's umask allows), and puts it in the target's place. False, with Error()
    // set, the temporary removed and the target untouched, when any step fails.
    bool Commit();
    // Closes and removes the temporary; the target is untouched.
    void Abandon();
    // The system's code (errno, or GetLastError on Windows) of the first failure; 0 if none.
    int Error() const;

private:
    bool Fail(int code);
    bool CreateTemporary();
    void ForgetPaths();

    // Both from malloc: nothing here may throw, and paths have no useful fixed bound.
    char* target = nullptr;     // the file that is replaced, links resolved
    char* temporary = nullptr;  // beside it, in the same folder, so the rename stays on one file system
    std::FILE* stream = nullptr;
    int error = 0;
    int signalSlot = -1;  // where the signal handlers find the temporary's name
    ReplacedFile kept;
};

// The file a replacement of `path` writes, as Begin finds it (a symlink followed to the file it
// names, which may not exist yet), from malloc; null when Begin could not find it either.
char* ReplacementTarget(const char* path);

// For programs that write files: SIGINT, SIGTERM and SIGHUP remove the temporary of a
// replacement in progress before the program ends as the signal would have ended it, and
// SIGXFSZ is ignored, so that a write past the file-size limit fails (and its temporary is
// removed) instead of killing the program. On Windows a console control handler does the same
// for Ctrl-C, Ctrl-Break, a closed console window, a logoff and a shutdown.
void RemoveTemporaryOnSignals();
