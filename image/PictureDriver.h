// One picture read for a host that shows pictures (the gdk-pixbuf loaders, the Qt plug-in, the
// WIC decoders), over its format's row stream (image/RowStream.h). The driver owns what every
// such host must do alike, so that a host keeps only its API's glue:
//   - the file's first bytes and the magic verdict (a file of another kind is told apart from a
//     damaged one);
//   - the refusals before any memory is taken: a picture of no pixels, a format code no codec
//     reads, a picture over the ceiling of every host;
//   - the cost rule: a picture costing the host at most AlwaysLoadedCost always loads; a
//     costlier one once the file has shown it can stand for it, its bytes held until then
//     (or at once from a file whose length is told);
//   - the level a smaller picture is read from, among those the file holds;
//   - Request -> Start -> rows -> Finish, reading no further than the bytes the header
//     describes, and past what a level does not need where the file can seek;
//   - one reason for each refusal, which each host turns into its own error.
// Bytes come in two ways: pushed as they arrive (Feed, Finish: gdk-pixbuf's incremental
// loading), or pulled from a PictureSource (ReadSize, ReadAdmission, ReadRows).
#pragma once

#include "image/GatheredBytes.h"
#include "image/PixelOrder.h"
#include "image/RowStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// What the driver needs of one format.
struct PictureFormat {
    // "ZIT texture": what the messages call a file of the format.
    const char* name;
    // How a file of the format begins, as the plug-in's IsSupported tests it: `magicBytes`
    // bytes (at most 4) that `hasMagic` takes, and how the messages name them.
    std::size_t magicBytes;
    bool (*hasMagic)(const std::uint8_t* bytes);
    const char* magicName;
    // A new stream in stage Header; nullptr when there is no memory for one.
    std::unique_ptr<RowStream> (*newStream)();
    // Whether the stream may offer smaller levels (a texture's mipmap chain).
    bool hasLevels;
};

// Why a picture is not shown.
enum class Refusal : std::uint8_t {
    None,
    NotThisFormat,  // the file does not begin with the format's magic
    Damaged,        // its header is cut short or malformed
    NoPixels,       // it announces a picture of no pixels
    NoCodec,        // its pixel format is one no codec reads
    OverCeiling,    // it announces more pixels than any host shows
    FileTooShort,   // a costly picture the file cannot stand for
    NoMemory,       // the host's or the stream's memory could not be had
    ReadFailed,     // the source did not give its bytes
};

// Every host refuses a picture whose pixels would take more than this at 4 bytes a pixel
// (16384 x 16384): a hostile file announcing tens of thousands of pixels a side is refused in
// milliseconds, however many zeros follow it.
constexpr std::uint64_t ShownPictureCeiling = std::uint64_t{1} << 30;

// A file read from where the picture begins, for hosts that pull its bytes.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    // Reads up to `capacity` bytes into `buffer`; `got` is 0 at the end. False on a read error.
    virtual bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) = 0;
    // The bytes from the picture's start to the file's end; false when they cannot be told.
    virtual bool Length(std::uint64_t&) { return false; }
    // Goes `offset` bytes past the picture's start; false when the source cannot seek.
    virtual bool Seek(std::uint64_t) { return false; }
};

class PictureDriver;

// A host's own part of one picture read: the driver calls it at the moments only the host can
// answer (Push, PushEnd, Pull) and does the rest.
class PictureHost {
public:
    // The size is known: the host may Request a smaller picture, or Refuse it (a source that
    // cannot go on to the rows); false when it wants the size alone (then every further byte is
    // dropped). No byte of the rows has been read yet.
    virtual bool Sized(PictureDriver&) { return true; }
    // The order the host's rows are written in.
    virtual PixelOrder Order(const PictureDriver&) const = 0;
    // The picture is admitted: the host's buffer of RowsWidth() x RowsHeight() rows in its
    // Order; false when it cannot be had.
    virtual bool Allocate(const PictureDriver&, RowTarget& target) = 0;
    // The rows have started going into the buffer.
    virtual void Started() { }
    // Rows `first` to first + count - 1 are written.
    virtual void RowsWritten(int, int) { }

protected:
    ~PictureHost() = default;
};

enum class DriverStage : std::uint8_t {
    Header,    // the header is not all in yet
    Sized,     // the size is known: the host may Request a smaller picture, then Admit it
    Waiting,   // a costly picture: the file's bytes are held until it can stand for it
    Admitted,  // the host may make its buffer of RowsWidth() x RowsHeight() and Start
    Rows,      // the rows are being written
    Done,      // every row is written (or the host wanted the size alone)
    Refused,   // see Refused() and Reason()
};

class PictureDriver {
public:
    explicit PictureDriver(const PictureFormat& format);
    PictureDriver(const PictureDriver&) = delete;
    PictureDriver& operator=(const PictureDriver&) = delete;

    DriverStage Stage() const { return stage; }
    Refusal Refused() const { return refusal; }
    // The refusal in words, for a host's error: "unsupported pixel format 0x1234".
    const char* Reason() const { return reason; }

    // From Sized on: the picture as its header announces it.
    int Width() const { return stream->Width(); }
    int Height() const { return stream->Height(); }
    bool HasAlpha() const { return stream->HasAlpha(); }
    // A palettized picture's entries (see RowStream::PaletteEntries): a host with indexed
    // pictures takes its rows as indices, and once they are written copies the PaletteEntries()
    // colours into its table.
    int PaletteEntries() const { return stream->PaletteEntries(); }
    void CopyPalette(std::uint32_t* colors) const;

    // In stage Sized: the host needs a picture of at least `width` x `height` only (see
    // RowStream::Request), from the file whose length the source told, if any.
    void Request(int width, int height);
    int RowsWidth() const { return stream->RowsWidth(); }
    int RowsHeight() const { return stream->RowsHeight(); }
    // In stage Sized: the cost rule, for rows in `order`. Admitted, Waiting (pushed bytes of
    // a file of unknown length) or Refused.
    void Admit(PixelOrder order);
    // In stage Admitted: the rows go into `target`; the bytes held so far go in at once.
    void Start(const RowTarget& target);
    // The host wants the size alone: every further byte is dropped.
    void StopAtSize();
    // The host refuses the picture itself (its buffer could not be had).
    void Refuse(Refusal why);
    // The rows written since the last call, as one band from `first`; false when none were.
    // Bands go down the rows, and once more from the top where a level is written over level 0
    // sampled: a host takes them until there are none.
    bool TakeBand(int& first, int& count);

    // Pushed bytes: the file's next `count` bytes, and its end. Feed answers how many it took:
    // all of them, except that it stops right after the bytes that make the size known (stage
    // Sized), so that the host may Request, Admit and Start before it feeds the rest, which then
    // goes to the rows without a copy (or is held, in stages Sized to Admitted).
    std::size_t Feed(const std::uint8_t* bytes, std::size_t count);
    void Finish();

    // The same for a host: pushed bytes (Push, then PushEnd at the file's end), or the whole
    // read from a source (Pull, in stage Header or Sized), the host called at each moment.
    // False once the picture is refused.
    bool Push(const std::uint8_t* bytes, std::size_t count, PictureHost& host);
    bool PushEnd(PictureHost& host);
    bool Pull(PictureSource& source, PictureHost& host);

    // Pulled bytes. Each reads what its stage needs and answers whether the driver is in the
    // stage the host goes on from (Sized, Admitted, Done; else Refused).
    bool ReadSize(PictureSource& source);
    bool ReadAdmission(PictureSource& source, PixelOrder order);
    bool ReadRows(PictureSource& source);
    // After the rows: back to stage Sized for another read of the same source (a WIC
    // decoder's picture, then its thumbnail), its header not parsed again.
    bool Restart();

private:
    void RefuseAtHeader();
    // The host's part once the size is known, and once the picture is admitted.
    void HostSized(PictureHost& host);
    void HostStart(PictureHost& host);
    void TellRows(PictureHost& host);
    void CheckSized();
    void Hold(const std::uint8_t* bytes, std::size_t count);
    void FeedRows(const std::uint8_t* bytes, std::size_t count);
    // Reads the source's next bytes, at most `most`, into the chunk, or into `buffer` (the
    // host's target, where the stream places them as they are): false on a read error.
    bool ReadChunk(PictureSource& source, std::uint64_t most, std::size_t& got);
    bool ReadInto(PictureSource& source, std::uint8_t* buffer, std::uint64_t most, std::size_t& got);
    // Goes past the bytes the rows do not need, where the source can seek.
    void SkipUnneeded(PictureSource& source);
    bool SeekToPosition(PictureSource& source);

    const PictureFormat& format;
    std::unique_ptr<RowStream> stream;
    DriverStage stage = DriverStage::Header;
    Refusal refusal = Refusal::None;
    char reason[160] = {};
    std::uint8_t firstBytes[4] = {};
    std::size_t firstCount = 0;
    // The file offset of the next byte the stream takes, and of the first byte after those
    // that made the size known.
    std::uint64_t position = 0;
    std::uint64_t sizedAt = 0;
    // Whether the size was known and passed the refusals: the header need not be read again.
    bool sized = false;
    std::uint64_t fileBytes = UnknownFileBytes;
    // Where a pulled source stands: after a Restart it is sought back to the rows' start.
    std::uint64_t sourceAt = 0;
    // Bytes that came before the rows began, from `position` on.
    GatheredBytes held;
    int bandStart = 0;
    int bandPass = 0;
    std::unique_ptr<std::uint8_t[]> chunk;
};
