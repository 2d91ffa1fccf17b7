// Which file a name leads to and what kind of file it is, with links followed: enough for a
// tool to tell an output from its inputs (also through a symlink or a hard link) and to refuse
// an input it could not read as a file (a folder misleads, a FIFO or a device never ends).
#pragma once

#include <cstdint>
#include <string>

enum class FileKind { Regular, Folder, Fifo, Device, Socket, Other };

struct FileIdentity {
    std::uint64_t volume = 0;  // st_dev; the volume serial number on Windows
    std::uint64_t index = 0;   // st_ino; the file index on Windows
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileFacts {
    FileKind kind = FileKind::Other;
    FileIdentity identity;
};

// False, with the system's code (errno, or GetLastError on Windows) in `error`, when the name
// leads to no file that can be inspected.
bool InspectFile(const char* path, FileFacts& facts, int& error);

// "a folder", "a FIFO", ...: what a file that is not a regular one is, for messages.
const char* FileKindName(FileKind kind);

// Inspects an input a tool is about to read. False, with "PATH: REASON" in `error` (the
// system's reason, or the kind of file it is), unless it is a regular file.
bool CheckRegularInput(const std::string& path, FileFacts& facts, std::string& error);
