// The command lines of both tools, through CLI11: --help on every command, --version on the
// tool, decimal numbers, parse errors reported as "TOOL: REASON" with exit status 2.
#pragma once

#include "tools/common/ToolSupport.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

// "TOOL: MESSAGE" on stderr, TOOL being the program's name, the message Printable.
void Complain(const CLI::App& app, const std::string& message);

// --version on the tool, printing the project's version.
void AddVersion(CLI::App& app);

// Parses the command line. -1 when the chosen command should run; otherwise the status to
// exit with: 0 after --help or --version, 2 after a parse error (reported on stderr).
int ParseCommandLine(CLI::App& app, int argc, char** argv);

// An option taking a decimal number from 0 to `limit` (see ParseDecimal).
CLI::Option* AddDecimalOption(CLI::App& app, const std::string& name, std::uint64_t limit, std::uint64_t& value,
                              const std::string& description);

// The status to exit with, once what went to the standard output has been flushed: a write
// that failed there (a full disk, a closed pipe) is a failure like any other.
int FinishRun(const CLI::App& app, int status);
