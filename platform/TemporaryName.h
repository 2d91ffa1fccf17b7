// How the temporary of a FileReplacement is named: "FOLDER/.NAME.XXXXXX" beside its target,
// hidden, so that a file left by a killed program does not pass for the user's own.
#pragma once

#include <cstddef>

// Names tried before creating the temporary is given up: an existing name is skipped.
constexpr int TemporaryCreationAttempts = 100;

// The length of the folder part of `path`, its last separator included: 0 for a bare name.
std::size_t FolderLength(const char* path);
// "FOLDER/.NAME.XXXXXX" for the target "FOLDER/NAME", from malloc; null when memory is short.
char* TemporaryTemplate(const char* target);
// Fills the X's of a template with a fresh suffix, mixed from `noise` and a process-wide count.
void FillSuffix(char* path, unsigned long long noise);
