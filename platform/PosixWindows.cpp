// POSIX stand-ins for the Windows functions declared in Windows.h.
#include "Windows.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reverses HandleFromDescriptor, turning the handle's pointer value back into the descriptor.
int Descriptor(HANDLE file)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(file));
}

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD, HANDLE)
{
    // Only opening an existing file for reading is supported: a null name, any other access or any
    // other disposition fails with INVALID_HANDLE_VALUE.
    if (name == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING)
        return INVALID_HANDLE_VALUE;
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    return descriptor < 0 ? INVALID_HANDLE_VALUE : HandleFromDescriptor(descriptor);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead, void*)
{
    DWORD total = 0;
    auto* out = static_cast<char*>(buffer);
    // read() may deliver less than asked before the end of the file; ReadFile on a disk file does not.
    while (total < count) {
        const ssize_t got = read(Descriptor(file), out + total, count - total);
        // A signal that interrupts read is retried, not reported as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (bytesRead != nullptr)
                *bytesRead = total;
            return 0;
        }
        // End of file: the call still succeeds, with fewer bytes than asked in bytesRead.
        if (got == 0)
            break;
        total += static_cast<DWORD>(got);
    }
    if (bytesRead != nullptr)
        *bytesRead = total;
    return 1;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method)
{
    const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_END ? SEEK_END : SEEK_CUR;
    // Without distanceHigh, the signed 32-bit distance is the offset; with it, the high word forms
    // the top 32 bits, so high 1 and distance 0 give 0x100000000.
    off_t offset = distance;
    if (distanceHigh != nullptr)
        offset = static_cast<off_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                                    static_cast<std::uint32_t>(distance));
    const off_t position = lseek(Descriptor(file), offset, whence);
    if (position < 0)
        return INVALID_SET_FILE_POINTER;
    // The new position is split like the request: high half into distanceHigh, low half returned.
    if (distanceHigh != nullptr)
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    return static_cast<DWORD>(position);
}

BOOL CloseHandle(HANDLE handle)
{
    return close(Descriptor(handle)) == 0 ? 1 : 0;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    // malloc(0) may answer null; a block of 0 bytes must still be a real, freeable handle.
    void* block =
        (flags & LMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
    return block;
}

void* LocalLock(HLOCAL block)
{
    return block;
}

BOOL LocalUnlock(HLOCAL)
{
    // Blocks are never locked, so unlocking always answers 0.
    return 0;
}

HLOCAL LocalFree(HLOCAL block)
{
    std::free(block);
    // Null is what a successful LocalFree returns.
    return nullptr;
}

HMODULE LoadLibraryA(LPCSTR name)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here and not at its first
    // call.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module)
{
    return dlclose(module) == 0 ? 1 : 0;
}
