// The standard streams as the tools use them, the same on both systems.
#pragma once

#include <cstdio>

// Whether `stream` (stdin, stdout or stderr) is a terminal rather than a file or a pipe.
bool IsTerminal(std::FILE* stream);

// The standard input and output carry bytes as they are. Windows' C library otherwise turns
// each "\n" written into "\r\n" and ends its reading at a 0x1A byte, which would damage a PNG
// written to `-` or a picture read from it.
void UseBinaryStandardStreams();
