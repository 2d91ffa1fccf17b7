#include "Image.h"

#include "ColorCodec.h"
#include "platform/FileReplacement.h"
#include "platform/SystemError.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// The library's one open file, shared by every image of the process. A host may call the
// plug-ins from several threads at once (a viewer prefetching the next picture while a
// thumbnail worker reads another), so the stream is held under a lock from the open that
// sets it to the CloseFile that empties it: callers are serialised only while a file is open.
std::FILE* sharedStream = nullptr;
std::mutex sharedStreamLock;
// A file opened for writing is a replacement of it: the stream writes a temporary beside it,
// which CloseFile puts in the file's place only when every write went out. So every file the
// library writes is replaced whole or not at all.
FileReplacement sharedReplacement;
bool sharedWriteFailed = false;
// Whether this thread holds the lock: opening again before closing replaces the stream within
// the same operation and must not wait for itself.
thread_local bool holdsSharedStream = false;

void TakeSharedStream()
{
    if (!holdsSharedStream) {
        sharedStreamLock.lock();
        holdsSharedStream = true;
    }
}

void GiveBackSharedStream()
{
    if (holdsSharedStream) {
        holdsSharedStream = false;
        sharedStreamLock.unlock();
    }
}

// The stream as this thread may use it: another thread's open file is not this one's.
std::FILE* OwnStream()
{
    return holdsSharedStream ? sharedStream : nullptr;
}

// Empties the shared stream; false when closing it lost data. A written file takes its place
// only when `commit` says its writer is done with it: a stream that is merely replaced by the
// next open was never finished.
bool CloseSharedStream(bool commit)
{
    bool closed = true;
    if (sharedReplacement.Stream() != nullptr)
        closed = commit && !sharedWriteFailed && sharedReplacement.Commit();
    else if (sharedStream != nullptr)
        closed = std::fclose(sharedStream) == 0;
    // A failed write keeps its temporary out of the target's place.
    sharedReplacement.Abandon();
    sharedStream = nullptr;
    sharedWriteFailed = false;
    return closed;
}

int OpenSharedForReading(const char* path)
{
    TakeSharedStream();
    // An earlier stream left open would otherwise leak its handle (or its temporary).
    CloseSharedStream(false);
    sharedStream = path != nullptr ? std::fopen(path, "rb") : nullptr;
    // A failed open leaves no stream, so nothing follows that would close it.
    if (sharedStream == nullptr)
        GiveBackSharedStream();
    return sharedStream != nullptr ? 1 : 0;
}

// Any image seen through GetPixel, one call a pixel.
class PixelsOf {
public:
    struct ImageRow {
        const Image& image;
        int y;
        int InBounds() const { return 0; }
        std::uint32_t GetInBoundsPixel(int x) const { return GetPixel(x); }
        std::uint32_t GetPixel(int x) const { return image.GetPixel(x, y, 0); }
    };
    explicit PixelsOf(const Image& image) : image(image) { }
    ImageRow Row(int y) const { return {image, y}; }

private:
    const Image& image;
};

}  // namespace

bool Image::WriteRows(const BitmapTarget& bitmap, int width, int height, RowObserver& observer) const
{
    return WriteBitmapRows(PixelsOf(*this), width, height, bitmap, observer);
}

std::uint32_t Image::DecodeColor(std::uint32_t value, int colorBits, int colorKind) const
{
    return DecodeColorValue(value, colorBits, colorKind);
}

std::uint32_t Image::EncodeColor(std::uint32_t color, int colorBits, int colorKind) const
{
    return EncodeColorValue(color, colorBits, colorKind);
}

void* Image::AllocBlock(int size)
{
    if (size < 0)
        return nullptr;
    // Zero-filled: a block that a short file cannot fill reads as zeros, and the pages of a
    // large block that nothing writes cost no memory.
    return std::calloc(size == 0 ? 1 : static_cast<std::size_t>(size), 1);
}

void Image::FreeBlock(void* block)
{
    std::free(block);
}

int Image::OpenRead(const char* path)
{
    return OpenSharedForReading(path);
}

int Image::OpenWrite(const char* path)
{
    TakeSharedStream();
    CloseSharedStream(false);
    // Begin refuses a file the user could not write before anything is created.
    if (!sharedReplacement.Begin(path)) {
        fileError = sharedReplacement.Error();
        GiveBackSharedStream();
        return 0;
    }
    sharedStream = sharedReplacement.Stream();
    fileError = 0;
    return 1;
}

int Image::CloseFile()
{
    // A stream written through stdio keeps its last bytes until the replacement is committed,
    // so a failed close is a failed write; a writer has no other way to learn of it. Callers
    // that only read may ignore the result.
    if (!holdsSharedStream)
        return 1;
    const bool writing = sharedReplacement.Stream() != nullptr;
    const bool closed = CloseSharedStream(true);
    if (writing && !closed && fileError == 0)
        fileError = sharedReplacement.Error();
    GiveBackSharedStream();
    return closed ? 1 : 0;
}

int Image::FileSize()
{
    // Without an open stream there is no size to tell: answer the failure value.
    std::FILE* stream = OwnStream();
    if (stream == nullptr || std::fseek(stream, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(stream);
    std::fseek(stream, 0, SEEK_SET);
    // Sizes are signed 32-bit: a larger file cannot be told.
    return size < 0 || size > INT_MAX ? -1 : static_cast<int>(size);
}

int Image::ReadBlock(void* buffer, int size)
{
    std::FILE* stream = OwnStream();
    if (stream == nullptr || buffer == nullptr || size <= 0)
        return 0;
    return std::fread(buffer, static_cast<std::size_t>(size), 1, stream) == 1 ? 1 : 0;
}

int Image::WriteBlock(const void* buffer, int size)
{
    std::FILE* stream = OwnStream();
    if (stream == nullptr || buffer == nullptr || size <= 0)
        return 0;
    if (std::fwrite(buffer, static_cast<std::size_t>(size), 1, stream) == 1)
        return 1;
    // The file would lack these bytes: CloseFile abandons it instead of putting it in place.
    if (!sharedWriteFailed && fileError == 0)
        fileError = LastSystemError();
    sharedWriteFailed = true;
    return 0;
}
