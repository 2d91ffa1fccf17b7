// A ZIT texture read as a stream for the desktop hosts: the header gives the size, the palette
// entries an index can name are gathered, and each row of the chosen level is converted as soon
// as its bytes are in, through the plug-in's own codecs. Nothing but the palette's first 256
// entries and at most one row's bytes is kept.
#pragma once

#include "image/RowStream.h"
#include "zit/ZitHeader.h"
#include "zit/ZitPixels.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class ZitStream final : public RowStream {
public:
    ZitStream() = default;

    std::size_t Feed(const std::uint8_t* bytes, std::size_t count) override;
    StreamStage Stage() const override { return stage; }

    int Width() const override { return header.width; }
    int Height() const override { return header.height; }
    bool HasAlpha() const override;
    bool FileCanHold(std::uint64_t fileBytes) const override;

    void Request(int width, int height) override;
    int RowsWidth() const override { return rows.Width(); }
    int RowsHeight() const override { return rows.Height(); }
    // The stored level the rows come from: 0 unless Request chose one of the chain.
    int RowsLevel() const { return level; }

    void Start(const RowTarget& target) override;
    int RowsDone() const override { return rowsDone; }
    void Finish() override;

private:
    std::size_t TakeHeader(const std::uint8_t* bytes, std::size_t count);
    // Makes stored level `chosen` the one whose rows Start writes.
    void ChooseLevel(int chosen);
    void TakePalette(const std::uint8_t* bytes, std::size_t count);
    void CompletePalette();
    // Writes every row whose bytes are in, with the chunk of `count` bytes at `position`.
    void TakeRows(const std::uint8_t* bytes, std::size_t count);
    // Row y's bytes in the file: from the byte in which its first pixel begins to the one
    // after its last in-bounds pixel's.
    std::uint64_t RowFirstByte(int y) const;
    std::uint64_t RowEndByte(int y, int inBounds) const;
    void AppendPending(const std::uint8_t* bytes, std::size_t count);
    // Writes row rowsDone, `inBounds` of its pixels read from `first`, the rest as the stored 0.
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

    // The palette entries an index of 4 or 8 bits can name, at most 4 bytes each.
    std::uint8_t palette[256 * 4] = {};
    std::size_t paletteWanted = 0;
    std::uint64_t paletteEnd = 0;  // the file offset past the palette block
    bool paletteDone = false;
    std::uint32_t paletteColors[256] = {};

    RowTarget target;
    int rowsDone = 0;
    // The bytes from the first byte of row rowsDone up to the start of the next chunk, when
    // the row began in an earlier chunk; empty otherwise.
    std::unique_ptr<std::uint8_t[]> pending;
    std::size_t pendingCapacity = 0;
    std::size_t pendingCount = 0;
};
