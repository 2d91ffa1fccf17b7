// A ZIT texture read as a stream for the desktop hosts: the header gives the size, the palette
// entries an index can name are gathered, and each row of the chosen level is converted as soon
// as its bytes are in, through the plug-in's own codecs, in the colours a host that shows alpha
// shows (ShownColor). Nothing but the palette's first 256 entries and at most one row's bytes
// is kept. A level chosen from a file of unknown length may not come: level 0 is then sampled
// into the rows first, as it passes, and the level written over it when it comes.
#pragma once

#include "image/PictureDriver.h"
#include "image/RowStream.h"
#include "zit/ZitHeader.h"
#include "zit/ZitPixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// How the rows of a level reach a host's row: the codec, the host's channel order, and whether
// the level is sampled to another width, all chosen once when the rows start (Choose), so that
// each row is one call straight into its pixel loop.
class ZitRowWriter {
public:
    // Rows of `level` of the texture `header` announces, palettized ones through `colors`
    // (entries 0 to 255, which may be filled in later), as rows of `rowsWidth` pixels in
    // `order`; sampled, each pixel the nearest of the level's, when `rowsWidth` is not the level's.
    void Choose(const ZitHeader& header, const ZitLevel& level, const std::uint32_t* colors, PixelOrder order,
                int rowsWidth);
    // Writes `row` of the level into `out`, its pixels past row.inBounds as the stored 0.
    void Write(const ZitRow& row, std::uint8_t* out) const { write(*this, row, out); }

private:
    using WriteFunction = void (*)(const ZitRowWriter&, const ZitRow&, std::uint8_t*);
    // The level's ZitPixels through the chosen codec, a small trivially copyable view.
    template <class Pixels, PixelOrder Order, bool Sampled>
    static void WriteAs(const ZitRowWriter& writer, const ZitRow& row, std::uint8_t* out);
    static void CopyIndices(const ZitRowWriter& writer, const ZitRow& row, std::uint8_t* out);

    // Until Choose, no row is written.
    WriteFunction write = [](const ZitRowWriter&, const ZitRow&, std::uint8_t*) {};
    alignas(std::max_align_t) unsigned char pixels[64] = {};
    int fromWidth = 0;
    int width = 0;
};

class ZitStream final : public RowStream {
public:
    ZitStream() = default;

    std::size_t Feed(const std::uint8_t* bytes, std::size_t count) override;
    StreamStage Stage() const override { return stage; }
    std::size_t HeaderBytesWanted() const override { return ZitHeaderBytes - headerArrived; }

    int Width() const override { return header.width; }
    int Height() const override { return header.height; }
    bool HasAlpha() const override;
    bool FileCanHold(std::uint64_t fileBytes) const override;
    std::optional<unsigned> CodeWithoutCodec() const override;
    std::uint64_t DescribedEnd() const override;
    int PaletteEntries() const override;
    std::uint32_t PaletteColor(int index) const override;

    void Request(int width, int height, std::uint64_t fileBytes) override;
    int RowsWidth() const override { return rows.Width(); }
    int RowsHeight() const override { return rows.Height(); }
    // The stored level the rows come from: 0 unless Request chose one of the chain.
    int RowsLevel() const { return level; }

    void Start(const RowTarget& target) override;
    int RowsDone() const override { return rowsDone; }
    int RowsPass() const override { return sampled ? 1 : 0; }
    std::uint64_t NextNeededByte() const override;
    void SkipTo(std::uint64_t offset) override { position = offset; }
    std::uint8_t* InPlace(std::uint64_t& count) override;
    void TookInPlace(std::size_t count) override;
    void Finish() override;
    void Restart() override;

private:
    std::size_t TakeHeader(const std::uint8_t* bytes, std::size_t count);
    // Makes stored level `chosen` the one whose rows Start writes.
    void ChooseLevel(int chosen);
    // Where level 0's rows lie, as the image reads them: up to the end of the pixel block.
    ZitLevel LevelZero() const;
    // The row of the level being read that row y of the rows comes from.
    int SourceRow(int y) const;
    // Level 0 sampled: the chosen level is read over it now.
    void EndSampling();
    // The row writer for the level being read, into the target's rows.
    void ChooseWriter();
    void TakePalette(const std::uint8_t* bytes, std::size_t count);
    void CompletePalette();
    // Writes every row whose bytes are in, with the chunk of `count` bytes at `position`.
    void TakeRows(const std::uint8_t* bytes, std::size_t count);
    // Source row y's bytes in the file: from the byte in which its first pixel begins to the
    // one after its last in-bounds pixel's.
    std::uint64_t RowFirstByte(int y) const;
    std::uint64_t RowEndByte(int y, int inBounds) const;
    void AppendPending(const std::uint8_t* bytes, std::size_t count);
    // Writes row rowsDone, `inBounds` pixels of its source row read from `first`, the rest as
    // the stored 0.
    void WriteNextRow(int inBounds, const std::uint8_t* first);

    StreamStage stage = StreamStage::Header;
    std::uint8_t headerBytes[ZitHeaderBytes] = {};
    std::size_t headerArrived = 0;
    ZitHeader header{};
    // The file offset of the next byte Feed takes.
    std::uint64_t position = 0;

    // The chosen level, without bytes: where its rows lie and how many of their pixels it holds.
    int level = 0;
    ZitLevel rows;
    std::uint64_t levelStart = 0;  // the file offset of the level's byte 0
    // Whether level 0 is being sampled into the rows while the chosen level is awaited; the
    // level the rows are read from now (level 0 then, the chosen level otherwise).
    bool sampling = false;
    bool sampled = false;  // level 0 was sampled, and the chosen level is read over it
    ZitLevel source;
    std::uint64_t sourceStart = 0;

    // The palette entries an index of 4 or 8 bits can name, at most 4 bytes each.
    std::uint8_t palette[256 * 4] = {};
    std::size_t paletteWanted = 0;
    std::uint64_t paletteEnd = 0;  // the file offset past the palette block
    bool paletteDone = false;
    std::uint32_t paletteColors[256] = {};

    RowTarget target;
    ZitRowWriter writer;
    int rowsDone = 0;
    // The bytes from the first byte of row rowsDone up to the start of the next chunk, when
    // the row began in an earlier chunk; empty otherwise.
    std::unique_ptr<std::uint8_t[]> pending;
    std::size_t pendingCapacity = 0;
    std::size_t pendingCount = 0;
};

// ZIT textures as the hosts that show pictures read them: "ZT", as the plug-in's IsSupported
// tests it, and a ZitStream, whose mipmap chain offers smaller levels.
extern const PictureFormat zitPictureFormat;
