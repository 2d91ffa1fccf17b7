// What FileReplacement asks of each system (FileReplacementPosix.cpp, FileReplacementWindows.cpp):
// small steps that each do one thing and leave nothing behind when they fail. The order of the
// steps, and the cleanup after any failure, are FileReplacement.cpp's, the same everywhere.
#pragma once

#include "platform/FileReplacement.h"

#include <cstdio>

namespace file_replacement {

// Codes for the failures no system call reports: an empty name, short memory, a Commit
// without a temporary, a write whose bytes were lost earlier.
extern const int noNameCode;
extern const int noMemoryCode;
extern const int noStreamCode;
extern const int lostWriteCode;

// The file a save to `path` replaces, from malloc, and what it is now. Null, with the system's
// code, when that cannot be found out.
char* ResolveTarget(const char* path, ReplacedFile& facts, int& code);
// 0 when the user may replace `target`; otherwise the system's code for why not.
int ReplacementRefusal(const char* target, const ReplacedFile& facts);

// Fresh bits for the temporary's name.
unsigned long long Noise();
// Creates `path` as a binary stream, never opening an existing name: null, with the system's
// code and nothing left behind, when it cannot. `replacing`: the contents replace a file.
std::FILE* CreateExclusive(const char* path, bool replacing, int& code);
// Whether CreateExclusive failed only because the name exists, so that another may be tried.
bool NameTaken(int code);

// Held from a temporary's creation to its registration: a signal handler in between would leave
// the temporary behind. Nothing on Windows.
void HoldRemovingSignals();
void ReleaseRemovingSignals();
// Where the handlers that stop the program find a temporary to remove: a slot, or -1 (the
// temporary is then only left behind by a stop). The same everywhere (FileReplacement.cpp).
int RegisterTemporary(const char* path);
void ForgetTemporary(int slot);
// Removes every registered temporary, with Remove: what those handlers do. Safe in a signal
// handler as long as Remove is.
void RemoveTemporariesInProgress();

// Puts the flushed temporary's bytes on the disk and, before it is moved, gives it what the
// replaced file keeps. 0, or the system's code.
int SecureTemporary(std::FILE* stream, const ReplacedFile& kept);
// Moves the temporary over the target in one step, making the move durable and giving the
// target what it keeps where that goes after the move. 0, or the system's code.
int MoveOver(const char* temporary, const char* target, const ReplacedFile& kept);
void Remove(const char* path);

}  // namespace file_replacement
