// A picture read as a stream, for the desktop hosts (gdk-pixbuf, Qt, WIC): the file's bytes
// go in as they arrive, in order and in chunks of any size, and each row of the picture is
// written into the host's buffer as soon as its bytes are in. The size is known from the
// header alone, before any pixel; what the rows no longer need is not kept, and the bytes past
// the last one the header describes are taken and dropped. It is the plug-ins' own decoding:
// the header, the format's rules and the pixel codecs are theirs, and the rows are the pixels
// the plug-ins hand their host, with the alpha they decode.
//
//   header in   -> Stage() Sized: Width(), Height(), HasAlpha(); the caller may Request a
//                  smaller picture, then Starts the rows (or stops feeding: it wanted the size)
//   rows arrive -> RowsDone() grows as each row is written
//   file ends   -> Finish(): a short file shows what it holds, the rest as its missing bytes
//                  were 0
// The hosts drive a stream through PictureDriver (image/PictureDriver.h), not by themselves.
#pragma once

#include "image/PixelOrder.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// A file's length that cannot be told (a pipe, bytes pushed as they arrive).
constexpr std::uint64_t UnknownFileBytes = UINT64_MAX;

enum class StreamStage : std::uint8_t {
    Header,   // the header (and what the size depends on) is not all in yet
    Sized,    // the size is known; Feed takes nothing until Start
    Rows,     // the rows are being written
    Done,     // every row is written; further bytes are taken and dropped
    Refused,  // the file is no picture the plug-in loads; further bytes are taken and dropped
};

class RowStream {
public:
    RowStream() = default;
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;
    virtual ~RowStream() = default;

    // Takes the next `count` bytes of the file and answers how many it took: all of them,
    // except that it stops right after the bytes that make the size known (stage Sized), so
    // that the caller can size its buffer before the rows begin.
    virtual std::size_t Feed(const std::uint8_t* bytes, std::size_t count) = 0;
    virtual StreamStage Stage() const = 0;
    // In stage Header: how many more bytes the size needs at least, so that a reader of a pipe
    // takes none past them.
    virtual std::size_t HeaderBytesWanted() const = 0;

    // From stage Sized on: the picture as the header announces it.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool HasAlpha() const = 0;
    // Whether a file of `fileBytes` bytes may stand for a picture that large, by the format's
    // bound of the pixels its bytes could hold (the caller weighs what the picture costs it).
    virtual bool FileCanHold(std::uint64_t fileBytes) const = 0;
    // The format code of a picture whose pixels no codec reads (the plug-ins show it, as the
    // format says, but no host should show it as a picture); none otherwise.
    virtual std::optional<unsigned> CodeWithoutCodec() const { return std::nullopt; }
    // From stage Sized on: the entries a palettized picture's indices can name (16 for 4-bit
    // indices, 256 for 8-bit ones), whose rows a host with indexed pictures may take as
    // PixelOrder::Index8; 0 for a picture of colours, which never writes indices.
    virtual int PaletteEntries() const { return 0; }
    // Once every row is written: entry `index` (below PaletteEntries()) as a host shows it,
    // 0xAARRGGBB, opaque where the palette's colours have no alpha.
    virtual std::uint32_t PaletteColor(int) const { return 0; }
    // The file offset past the last byte the header describes; UnknownFileBytes when only the
    // rows tell it (the stream is Done after them). A reader reads no further.
    virtual std::uint64_t DescribedEnd() const { return UnknownFileBytes; }

    // Before Start: the caller needs a picture of at least `width` x `height` only, from a file
    // of `fileBytes` bytes (UnknownFileBytes when it cannot be told). A texture with a mipmap
    // chain then writes the smallest stored level at least that large in both sides that the
    // file holds; other pictures keep their size.
    virtual void Request(int width, int height, std::uint64_t fileBytes) = 0;
    // The size of the rows Start writes: the picture's, or the level's that Request chose.
    virtual int RowsWidth() const = 0;
    virtual int RowsHeight() const = 0;

    // From stage Sized: the rows go into `target`, which holds RowsHeight() rows of
    // RowsWidth() pixels. Rows whose bytes are already in are written at once.
    virtual void Start(const RowTarget& target) = 0;
    // Rows written so far, from the top. It may go back to 0 once: a texture whose chosen level
    // a file of unknown length may not hold writes level 0 scaled first, then the level over it.
    virtual int RowsDone() const = 0;
    // How many times the rows began again from the top.
    virtual int RowsPass() const { return 0; }
    // In stage Rows: the file offset of the next byte the rows need; a reader that can seek may
    // go there and SkipTo it. The offset of the next byte Feed takes when nothing can be skipped.
    virtual std::uint64_t NextNeededByte() const { return 0; }
    // The next byte Feed takes is the one at `offset`, no further than NextNeededByte().
    virtual void SkipTo(std::uint64_t) { }
    // In stage Rows: where the file's next bytes belong as they are in the host's target (8-bit
    // indices into Index8 rows), so that a reader reads them there, with no chunk between:
    // `count` of them. Otherwise nullptr, `count` being how many bytes Feed must take before
    // any may (UnknownFileBytes: none will).
    virtual std::uint8_t* InPlace(std::uint64_t& count)
    {
        count = UnknownFileBytes;
        return nullptr;
    }
    // The reader put the next `count` bytes (at most InPlace's count) where InPlace said.
    virtual void TookInPlace(std::size_t) { }
    // The file has ended. In stage Rows every row not yet written is written, from the bytes
    // that came and zeros for the rest, and the stage becomes Done; a file that ended before
    // its size was known becomes Refused.
    virtual void Finish() = 0;
    // Back to stage Sized, for another read of the same file with no parse of its header: the
    // next byte Feed takes is the one after those that made the size known.
    virtual void Restart() = 0;
};
