// What the desktop hosts' figure programs (bench/pixbuf, bench/qt) read of their own process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A field of one of this process's /proc files ("VmHWM:  1234 kB", "rchar: 5678"); -1 when absent.
inline long long ProcField(const char* file, const char* field, long long unit)
{
    std::FILE* in = std::fopen(file, "r");
    if (in == nullptr)
        return -1;
    char line[256];
    long long value = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, in) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            value = std::atoll(line + length + 1) * unit;
    }
    std::fclose(in);
    return value;
}
