#include "tools/common/ToolSupport.h"

#include "platform/FileReplacement.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unordered_map>

bool ParseDecimal(const std::string& text, std::uint64_t limit, std::uint64_t& value)
{
    const char* const end = text.data() + text.size();
    std::uint64_t parsed = 0;
    const auto [stop, problem] = std::from_chars(text.data(), end, parsed, 10);
    if (text.empty() || problem != std::errc() || stop != end || parsed > limit)
        return false;
    value = parsed;
    return true;
}

bool WriteCommandOutput(const std::string& path, const std::vector<ByteBlock>& blocks, std::string& error)
{
    if (path != StandardStreamName)
        return WriteOutputFile(path, blocks, error);
    for (const ByteBlock& block : blocks) {
        if (std::fwrite(block.bytes, 1, block.size, stdout) != block.size) {
            error = "cannot write to the standard output";
            return false;
        }
    }
    // A failure to deliver what is buffered (a closed pipe, a full disk) is found by FinishRun.
    return true;
}

std::string Printable(const std::string& text)
{
    static const char hexDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto byte = static_cast<unsigned char>(text[k]);
        const auto next = k + 1 < text.size() ? static_cast<unsigned char>(text[k + 1]) : 0;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            shown += "\\u00";
            shown += hexDigits[next >> 4];
            shown += hexDigits[next & 15];
            ++k;
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += hexDigits[byte >> 4];
            shown += hexDigits[byte & 15];
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return shown;
}

void OutputPlan::AddInput(const std::string& path)
{
    Input input;
    input.path = path;
    FileFacts facts;
    int ignored = 0;
    input.inspected = InspectFile(path.c_str(), facts, ignored) && facts.identity != FileIdentity{};
    input.identity = facts.identity;
    inputs.push_back(input);
}

void OutputPlan::AddOutput(const std::string& path, const std::string& input)
{
    // The file the write replaces: two outputs may reach it through links, dangling ones too.
    char* target = ReplacementTarget(path.c_str());
    const std::string written = target != nullptr ? target : path;
    std::free(target);
    std::error_code ignored;
    std::filesystem::path key = std::filesystem::weakly_canonical(written, ignored);
    if (key.empty())
        key = std::filesystem::absolute(written, ignored).lexically_normal();
    std::string name = key.string();
#ifdef _WIN32
    // Windows' names ignore case: OUT.BMP and out.bmp are one file.
    for (char& c : name)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
#endif
    outputs.push_back({path, input, name});
}

namespace {

struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const
    {
        return std::hash<std::uint64_t>()(identity.index) ^ (std::hash<std::uint64_t>()(identity.volume) << 1);
    }
};

}  // namespace

bool OutputPlan::Check(std::string& error) const
{
    // Looked up, not compared pairwise: a command given thousands of files checks them in
    // time that grows with their number, not its square. The first input and the first output of
    // each identity stay in the tables, so the message names the same pair a pairwise walk would.
    std::unordered_map<FileIdentity, const Input*, IdentityHash> inputsByIdentity;
    inputsByIdentity.reserve(inputs.size());
    for (const Input& input : inputs) {
        if (input.inspected)
            inputsByIdentity.emplace(input.identity, &input);
    }
    std::unordered_map<std::string_view, const Output*> outputsByKey;
    outputsByKey.reserve(outputs.size());
    for (const Output& output : outputs) {
        FileFacts facts;
        int ignored = 0;
        const bool exists = InspectFile(output.path.c_str(), facts, ignored) && facts.identity != FileIdentity{};
        const auto input = exists ? inputsByIdentity.find(facts.identity) : inputsByIdentity.end();
        if (input != inputsByIdentity.end()) {
            error = output.input + " would be written to " + output.path + ", which is the input " +
                    input->second->path + " (the same file): refusing to overwrite an input";
            return false;
        }
        const auto [earlier, first] = outputsByKey.emplace(output.key, &output);
        if (!first) {
            error = earlier->second->input + " and " + output.input + " would both be written to " + output.path +
                    ": refusing to let one output replace the other";
            return false;
        }
    }
    return true;
}
