// What spihost and zit share: their exit statuses, and the check of the files a command reads
// and writes before anything is written. Their command lines: tools/common/CommandLine.h.
#pragma once

#include "platform/FileIdentity.h"
#include "platform/OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;  // a file could not be read, written or converted
// A command line that cannot be run as given, including one whose outputs would overwrite
// one of its inputs or each other: nothing is read or written.
constexpr int ExitBadCommandLine = 2;

// A decimal number from 0 to `limit`. CLI11 alone would read 010 as octal and 0x10 as hex;
// people mean ten by 010.
bool ParseDecimal(const std::string& text, std::uint64_t limit, std::uint64_t& value);

// The name by which a command reads its standard input or writes its standard output.
inline constexpr const char* StandardStreamName = "-";
// Writes the blocks to the standard output for "-" (a pipe cannot be replaced by a rename),
// and as the new contents of any other path through WriteOutputFile.
bool WriteCommandOutput(const std::string& path, const std::vector<ByteBlock>& blocks, std::string& error);

// `text` with its control characters shown escaped (\x1b, \n, ...), for every message that
// holds a file name: a name is anyone's bytes, and an escape sequence in one would otherwise
// reach the terminal and act there (retitle it, hide lines, fake a message). The C1 controls
// in their UTF-8 form (U+0080 to U+009F) act on some terminals too and are shown as \u0080 ....
std::string Printable(const std::string& text);

// The files a command reads and the outputs it would write for them.
class OutputPlan {
public:
    void AddInput(const std::string& path);
    void AddOutput(const std::string& path, const std::string& input);
    // False, with a message naming both files, when an output is one of the inputs (also
    // through a link) or two inputs would write the same output (also through links).
    bool Check(std::string& error) const;

private:
    struct Input {
        std::string path;
        bool inspected = false;
        FileIdentity identity;
    };
    struct Output {
        std::string path;
        std::string input;
        std::string key;  // the file it replaces, with every link on the way resolved
    };
    std::vector<Input> inputs;
    std::vector<Output> outputs;
};
