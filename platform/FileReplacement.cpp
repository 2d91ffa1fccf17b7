// The steps of a replacement and the cleanup after each failure, written once for every system;
// the systems' own steps are in FileReplacementSystem.h.
#include "platform/FileReplacement.h"

#include "platform/FileReplacementSystem.h"
#include "platform/SystemError.h"
#include "platform/TemporaryName.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace file_replacement;

namespace {

// The temporaries in progress, for the handlers that remove them when the program is stopped (a
// signal handler on POSIX, a console control handler on Windows). A slot's path is written while
// the slot is Claimed and read by a handler only once it is Active; the atomics are lock-free, so
// a signal handler may read them.
enum SlotState : int { Free, Claimed, Active };
constexpr std::size_t LongestRegisteredPath = 4096;
struct TemporarySlot {
    std::atomic<int> state{Free};
    char path[LongestRegisteredPath];
};
constexpr int SlotCount = 8;
TemporarySlot temporarySlots[SlotCount];

class SignalsHeld {
public:
    SignalsHeld() { HoldRemovingSignals(); }
    ~SignalsHeld() { ReleaseRemovingSignals(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace

namespace file_replacement {

// A temporary whose name does not fit, or beyond the slots, is only left behind by a stop: the
// replacement itself works all the same.
int RegisterTemporary(const char* path)
{
    if (std::strlen(path) >= LongestRegisteredPath)
        return -1;
    for (int k = 0; k < SlotCount; ++k) {
        int expected = Free;
        if (temporarySlots[k].state.compare_exchange_strong(expected, Claimed)) {
            std::strcpy(temporarySlots[k].path, path);
            temporarySlots[k].state.store(Active);
            return k;
        }
    }
    return -1;
}

void ForgetTemporary(int slot)
{
    if (slot >= 0)
        temporarySlots[slot].state.store(Free);
}

void RemoveTemporariesInProgress()
{
    for (TemporarySlot& slot : temporarySlots) {
        if (slot.state.load() == Active)
            Remove(slot.path);
    }
}

}  // namespace file_replacement

FileReplacement::~FileReplacement()
{
    Abandon();
}

bool FileReplacement::Begin(const char* path)
{
    Abandon();
    error = 0;
    if (path == nullptr || path[0] == '\0')
        return Fail(noNameCode);
    int code = 0;
    target = ResolveTarget(path, kept, code);
    if (target == nullptr)
        return Fail(code);
    code = ReplacementRefusal(target, kept);
    if (code != 0) {
        ForgetPaths();
        return Fail(code);
    }
    if (!CreateTemporary()) {
        ForgetPaths();
        return false;
    }
    return true;
}

bool FileReplacement::CreateTemporary()
{
    temporary = TemporaryTemplate(target);
    if (temporary == nullptr)
        return Fail(noMemoryCode);
    const SignalsHeld held;
    int code = 0;
    for (int attempt = 0; attempt < TemporaryCreationAttempts && stream == nullptr; ++attempt) {
        FillSuffix(temporary, Noise() ^ reinterpret_cast<std::uintptr_t>(this));
        stream = CreateExclusive(temporary, kept.exists, code);
        if (stream == nullptr && !NameTaken(code))
            break;
    }
    if (stream == nullptr)
        return Fail(code);
    signalSlot = RegisterTemporary(temporary);
    return true;
}

std::FILE* FileReplacement::Stream() const
{
    return stream;
}

bool FileReplacement::Commit()
{
    if (stream == nullptr)
        return Fail(noStreamCode);
    if (std::fflush(stream) != 0)
        Fail(LastSystemError());
    // A write that failed earlier may have lost bytes that no later flush brings back.
    else if (std::ferror(stream) != 0)
        Fail(lostWriteCode);
    else if (const int code = SecureTemporary(stream, kept); code != 0)
        Fail(code);
    if (std::fclose(stream) != 0)
        Fail(LastSystemError());
    stream = nullptr;
    if (error == 0) {
        if (const int code = MoveOver(temporary, target, kept); code != 0)
            Fail(code);
    }
    if (error != 0) {
        Abandon();
        return false;
    }
    // Forgotten only after the move: a signal in between removes a name that no longer exists.
    ForgetTemporary(signalSlot);
    signalSlot = -1;
    ForgetPaths();
    return true;
}

void FileReplacement::Abandon()
{
    if (stream != nullptr)
        std::fclose(stream);
    stream = nullptr;
    if (temporary != nullptr)
        Remove(temporary);
    ForgetTemporary(signalSlot);
    signalSlot = -1;
    ForgetPaths();
}

char* ReplacementTarget(const char* path)
{
    ReplacedFile ignored;
    int code = 0;
    return path == nullptr || path[0] == '\0' ? nullptr : ResolveTarget(path, ignored, code);
}

int FileReplacement::Error() const
{
    return error;
}

bool FileReplacement::Fail(int code)
{
    if (error == 0)
        error = code;
    return false;
}

void FileReplacement::ForgetPaths()
{
    std::free(target);
    std::free(temporary);
    target = nullptr;
    temporary = nullptr;
    kept = {};
}
