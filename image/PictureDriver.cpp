#include "image/PictureDriver.h"

#include "image/PictureLimit.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The chunks a pulled file is read in, as gdk-pixbuf's own file functions read theirs.
constexpr std::size_t ChunkBytes = 65536;
// A gap the rows do not need is read through when it is shorter than a chunk: one read costs
// less than a seek and a read.
constexpr std::uint64_t SkipAtLeast = ChunkBytes;

// What rows of `order` cost a host: rows padded to 4 bytes, as a pixbuf's are, the widest of
// the hosts' buffers.
std::uint64_t RowsCost(int width, int height, PixelOrder order)
{
    const std::uint64_t row = (static_cast<std::uint64_t>(width) * PixelOrderBytes(order) + 3) & ~std::uint64_t{3};
    return row * static_cast<std::uint64_t>(height);
}

}  // namespace

PictureDriver::PictureDriver(const PictureFormat& format) : format(format), stream(format.newStream())
{
    if (stream == nullptr)
        Refuse(Refusal::NoMemory);
}

void PictureDriver::Refuse(Refusal why)
{
    stage = DriverStage::Refused;
    refusal = why;
    held.Clear();
    const char* name = format.name;
    switch (why) {
    case Refusal::None: reason[0] = '\0'; return;
    case Refusal::NotThisFormat:
        std::snprintf(reason, sizeof reason, "not a %s: the file does not begin with %s", name, format.magicName);
        return;
    case Refusal::Damaged:
        std::snprintf(reason, sizeof reason, "a damaged %s: its header is cut short or malformed", name);
        return;
    case Refusal::NoPixels:
        std::snprintf(reason, sizeof reason, "a damaged %s: it announces a picture of %d x %d pixels", name, Width(),
                      Height());
        return;
    case Refusal::NoCodec:
        std::snprintf(reason, sizeof reason, "unsupported pixel format 0x%04X", stream->CodeWithoutCodec().value_or(0));
        return;
    case Refusal::OverCeiling:
        std::snprintf(reason, sizeof reason,
                      "a %s of %d x %d pixels: larger than any picture shown here (1 GiB, 16384 x 16384)", name,
                      Width(), Height());
        return;
    case Refusal::FileTooShort:
        std::snprintf(reason, sizeof reason, "a damaged %s: it announces a picture far larger than the file", name);
        return;
    case Refusal::NoMemory: std::snprintf(reason, sizeof reason, "no memory for the picture"); return;
    case Refusal::ReadFailed: std::snprintf(reason, sizeof reason, "the file could not be read"); return;
    }
}

// The stream found no header: the file is damaged when it began with the whole magic (which it
// then had), and of another kind otherwise.
void PictureDriver::RefuseAtHeader()
{
    Refuse(firstCount == format.magicBytes ? Refusal::Damaged : Refusal::NotThisFormat);
}

// Refusals that need the size alone, before any memory is taken.
void PictureDriver::CheckSized()
{
    sizedAt = position;
    if (Width() <= 0 || Height() <= 0)
        return Refuse(Refusal::NoPixels);
    if (stream->CodeWithoutCodec())
        return Refuse(Refusal::NoCodec);
    if (static_cast<std::uint64_t>(Width()) * static_cast<std::uint64_t>(Height()) * 4 > ShownPictureCeiling)
        return Refuse(Refusal::OverCeiling);
    sized = true;
    stage = DriverStage::Sized;
}

void PictureDriver::Hold(const std::uint8_t* bytes, std::size_t count)
{
    if (!held.Append(bytes, count))
        Refuse(Refusal::NoMemory);
}

void PictureDriver::CopyPalette(std::uint32_t* colors) const
{
    for (int index = 0; index < PaletteEntries(); ++index)
        colors[index] = stream->PaletteColor(index);
}

void PictureDriver::Request(int width, int height)
{
    if (stage != DriverStage::Sized || !format.hasLevels || width <= 0 || height <= 0)
        return;
    stream->Request(width, height, fileBytes);
}

void PictureDriver::Admit(PixelOrder order)
{
    if (stage != DriverStage::Sized)
        return;
    if (RowsCost(RowsWidth(), RowsHeight(), order) <= AlwaysLoadedCost) {
        stage = DriverStage::Admitted;
        return;
    }
    if (fileBytes != UnknownFileBytes) {
        if (stream->FileCanHold(fileBytes))
            stage = DriverStage::Admitted;
        else
            Refuse(Refusal::FileTooShort);
        return;
    }
    stage = stream->FileCanHold(position + held.Size()) ? DriverStage::Admitted : DriverStage::Waiting;
}

void PictureDriver::Start(const RowTarget& target)
{
    if (stage != DriverStage::Admitted)
        return;
    stream->Start(target);
    if (stream->Stage() == StreamStage::Refused)
        return Refuse(Refusal::NoMemory);
    stage = stream->Stage() == StreamStage::Done ? DriverStage::Done : DriverStage::Rows;
    bandStart = 0;
    bandPass = stream->RowsPass();
    if (held.Size() != 0)
        FeedRows(held.Data(), held.Size());
    held.Clear();
}

void PictureDriver::StopAtSize()
{
    held.Clear();
    if (stage != DriverStage::Refused)
        stage = DriverStage::Done;
}

bool PictureDriver::TakeBand(int& first, int& count)
{
    if (stream == nullptr)
        return false;
    // The rows began again from the top (a level written over level 0 sampled): the pass before
    // wrote every row, and what was not yet told of it is told first.
    if (stream->RowsPass() != bandPass) {
        bandPass = stream->RowsPass();
        const int before = bandStart;
        bandStart = 0;
        if (before < RowsHeight()) {
            first = before;
            count = RowsHeight() - before;
            return true;
        }
    }
    const int done = stream->RowsDone();
    if (done <= bandStart)
        return false;
    first = bandStart;
    count = done - bandStart;
    bandStart = done;
    return true;
}

void PictureDriver::FeedRows(const std::uint8_t* bytes, std::size_t count)
{
    stream->Feed(bytes, count);
    position += count;
    if (stream->Stage() == StreamStage::Done)
        stage = DriverStage::Done;
}

std::size_t PictureDriver::Feed(const std::uint8_t* bytes, std::size_t count)
{
    switch (stage) {
    case DriverStage::Header: {
        const std::size_t kept = std::min(count, format.magicBytes - firstCount);
        std::memcpy(firstBytes + firstCount, bytes, kept);
        firstCount += kept;
        // The plug-ins decode without looking at the magic (their host has asked them first);
        // a host here may have chosen the format by a file's name alone.
        if (firstCount == format.magicBytes && !format.hasMagic(firstBytes)) {
            Refuse(Refusal::NotThisFormat);
            return count;
        }
        const std::size_t taken = stream->Feed(bytes, count);
        position += taken;
        if (stream->Stage() == StreamStage::Refused) {
            RefuseAtHeader();
            return count;
        }
        if (stream->Stage() == StreamStage::Sized)
            CheckSized();
        return stage == DriverStage::Sized ? taken : count;
    }
    case DriverStage::Sized:
    case DriverStage::Admitted: Hold(bytes, count); break;
    case DriverStage::Waiting:
        Hold(bytes, count);
        if (stage == DriverStage::Waiting && stream->FileCanHold(position + held.Size()))
            stage = DriverStage::Admitted;
        break;
    case DriverStage::Rows: FeedRows(bytes, count); break;
    case DriverStage::Done:
    case DriverStage::Refused: break;
    }
    return count;
}

void PictureDriver::Finish()
{
    switch (stage) {
    case DriverStage::Header: stream->Finish(); return RefuseAtHeader();
    case DriverStage::Waiting: return Refuse(Refusal::FileTooShort);
    case DriverStage::Rows:
        // A short file shows what it holds, the rest as if its bytes were 0.
        stream->Finish();
        stage = DriverStage::Done;
        return;
    default: return;
    }
}

bool PictureDriver::ReadChunk(PictureSource& source, std::uint64_t most, std::size_t& got)
{
    got = 0;
    if (chunk == nullptr)
        chunk.reset(new (std::nothrow) std::uint8_t[ChunkBytes]);
    if (chunk == nullptr) {
        Refuse(Refusal::NoMemory);
        return false;
    }
    return ReadInto(source, chunk.get(), std::min<std::uint64_t>(most, ChunkBytes), got);
}

bool PictureDriver::ReadInto(PictureSource& source, std::uint8_t* buffer, std::uint64_t most, std::size_t& got)
{
    got = 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(most, SIZE_MAX));
    if (!source.Read(buffer, wanted, got) || got > wanted) {
        Refuse(Refusal::ReadFailed);
        return false;
    }
    sourceAt += got;
    return true;
}

bool PictureDriver::ReadSize(PictureSource& source)
{
    if (stage == DriverStage::Header && !source.Length(fileBytes))
        fileBytes = UnknownFileBytes;
    while (stage == DriverStage::Header) {
        // No byte past the header is taken: what follows may be a pipe's next reader's.
        std::size_t got = 0;
        if (!ReadChunk(source, stream->HeaderBytesWanted(), got))
            return false;
        if (got == 0) {
            Finish();
        } else {
            const std::size_t taken = Feed(chunk.get(), got);
            Feed(chunk.get() + taken, got - taken);
        }
    }
    return stage != DriverStage::Refused;
}

// A source read on from where the last read left it needs no seek (a pipe cannot seek).
bool PictureDriver::SeekToPosition(PictureSource& source)
{
    const std::uint64_t wanted = position + held.Size();
    if (sourceAt == wanted)
        return true;
    if (!source.Seek(wanted)) {
        Refuse(Refusal::ReadFailed);
        return false;
    }
    sourceAt = wanted;
    return true;
}

bool PictureDriver::ReadAdmission(PictureSource& source, PixelOrder order)
{
    if (!SeekToPosition(source))
        return false;
    Admit(order);
    const std::uint64_t end = stream->DescribedEnd();
    while (stage == DriverStage::Waiting) {
        const std::uint64_t seen = position + held.Size();
        std::size_t got = 0;
        if (seen < end && !ReadChunk(source, end - seen, got))
            return false;
        if (got == 0)
            Finish();
        else
            Feed(chunk.get(), got);
    }
    return stage == DriverStage::Admitted;
}

void PictureDriver::SkipUnneeded(PictureSource& source)
{
    const std::uint64_t next = stream->NextNeededByte();
    if (next < position || next - position < SkipAtLeast || !source.Seek(next))
        return;
    stream->SkipTo(next);
    position = sourceAt = next;
}

bool PictureDriver::ReadRows(PictureSource& source)
{
    if (!SeekToPosition(source))
        return false;
    const std::uint64_t end = stream->DescribedEnd();
    while (stage == DriverStage::Rows) {
        SkipUnneeded(source);
        std::uint64_t wanted = 0;
        std::uint8_t* place = stream->InPlace(wanted);
        // Bytes past those the header describes are never read.
        const std::uint64_t most = position < end ? std::min(wanted, end - position) : 0;
        std::size_t got = 0;
        if (most != 0 && !(place != nullptr ? ReadInto(source, place, most, got) : ReadChunk(source, most, got)))
            return false;
        if (got == 0) {
            Finish();
        } else if (place == nullptr) {
            FeedRows(chunk.get(), got);
        } else {
            stream->TookInPlace(got);
            position += got;
            if (stream->Stage() == StreamStage::Done)
                stage = DriverStage::Done;
        }
    }
    return stage == DriverStage::Done;
}

void PictureDriver::HostSized(PictureHost& host)
{
    if (!host.Sized(*this))
        return StopAtSize();
    Admit(host.Order(*this));
}

void PictureDriver::HostStart(PictureHost& host)
{
    RowTarget target;
    if (!host.Allocate(*this, target))
        return Refuse(Refusal::NoMemory);
    Start(target);
    if (stage == DriverStage::Refused)
        return;
    host.Started();
    TellRows(host);
}

void PictureDriver::TellRows(PictureHost& host)
{
    int first = 0;
    int count = 0;
    while (TakeBand(first, count))
        host.RowsWritten(first, count);
}

bool PictureDriver::Push(const std::uint8_t* bytes, std::size_t count, PictureHost& host)
{
    const bool sizing = stage == DriverStage::Header;
    const std::size_t taken = Feed(bytes, count);
    if (sizing && stage == DriverStage::Sized) {
        HostSized(host);
        if (stage == DriverStage::Admitted)
            HostStart(host);
        // The rest of the chunk goes to the rows (or is held, for a costly picture).
        Feed(bytes + taken, count - taken);
    }
    // A costly picture's file has now shown it can stand for it.
    if (stage == DriverStage::Admitted)
        HostStart(host);
    TellRows(host);
    return stage != DriverStage::Refused;
}

bool PictureDriver::PushEnd(PictureHost& host)
{
    // A short file shows what it holds, the rest as if its bytes were 0.
    Finish();
    TellRows(host);
    return stage != DriverStage::Refused;
}

bool PictureDriver::Pull(PictureSource& source, PictureHost& host)
{
    if (!ReadSize(source) || stage != DriverStage::Sized)
        return false;
    if (!host.Sized(*this)) {
        StopAtSize();
        return true;
    }
    // The host may have refused the picture itself (its source could not go on to the rows).
    if (stage == DriverStage::Refused)
        return false;
    if (!ReadAdmission(source, host.Order(*this)))
        return false;
    HostStart(host);
    if (stage == DriverStage::Refused)
        return false;
    const bool read = ReadRows(source);
    TellRows(host);
    return read;
}

bool PictureDriver::Restart()
{
    if (!sized)
        return false;
    stream->Restart();
    held.Clear();
    refusal = Refusal::None;
    reason[0] = '\0';
    position = sizedAt;
    bandStart = 0;
    stage = DriverStage::Sized;
    return true;
}
