#include "platform/TemporaryName.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Six characters from 62 give 5.6e10 names; a name that exists already is skipped, so the
// suffix only has to make collisions rare, not impossible.
constexpr int SuffixLength = 6;
// A file name is at most 255 bytes on the common file systems: a long target name is cut in the
// temporary's name, which only has to be unique and recognisable.
constexpr std::size_t LongestName = 255 - 2 - SuffixLength;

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

}  // namespace

std::size_t FolderLength(const char* path)
{
    std::size_t length = std::strlen(path);
    while (length > 0 && !IsSeparator(path[length - 1]))
        --length;
    return length;
}

char* TemporaryTemplate(const char* target)
{
    const std::size_t folderLength = FolderLength(target);
    const char* name = target + folderLength;
    const std::size_t nameLength = std::min(std::strlen(name), LongestName);
    const std::size_t length = folderLength + 1 + nameLength + 1 + SuffixLength;
    auto* path = static_cast<char*>(std::malloc(length + 1));
    if (path == nullptr)
        return nullptr;
    std::memcpy(path, target, folderLength);
    char* at = path + folderLength;
    *at++ = '.';
    std::memcpy(at, name, nameLength);
    at += nameLength;
    *at++ = '.';
    std::memset(at, 'X', SuffixLength);
    at[SuffixLength] = '\0';
    return path;
}

void FillSuffix(char* path, unsigned long long noise)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long value = Mix(noise ^ Mix(temporaryCounter.fetch_add(1)));
    char* suffix = path + std::strlen(path) - SuffixLength;
    for (int k = 0; k < SuffixLength; ++k) {
        suffix[k] = alphabet[value % 62];
        value /= 62;
    }
}
