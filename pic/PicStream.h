// A PIC file read as a stream for the desktop hosts (see RowStream): the header and the packet
// list are gathered in a small buffer and read as PicImage reads them, then each scan line is
// decoded into a row of its own as its bytes arrive, and written into the host's row in the
// host's channel order. Nothing else of the file is kept: bytes that end inside a run wait in
// a buffer of one run's size for the bytes that complete it.
#pragma once

#include "image/PictureDriver.h"
#include "image/RowStream.h"
#include "pic/PicDecoder.h"

#include <cstddef>
#include <cstdint>

// Writes a decoded row of `width` pixels into a host's row in one channel order.
using PicRowWriter = void (*)(const std::uint8_t* row, std::size_t width, std::uint8_t* out);

class PicStream final : public RowStream {
public:
    PicStream() = default;
    ~PicStream() override;

    std::size_t Feed(const std::uint8_t* bytes, std::size_t count) override;
    StreamStage Stage() const override { return stage; }
    std::size_t HeaderBytesWanted() const override;

    int Width() const override { return layout.header.width; }
    int Height() const override { return layout.header.height; }
    // Whether a packet carries alpha: the plug-in's 32-bit pictures.
    bool HasAlpha() const override { return layout.PixelBits() == 32; }
    bool FileCanHold(std::uint64_t fileBytes) const override;

    // PIC holds one picture and no smaller levels.
    void Request(int, int, std::uint64_t) override { }
    int RowsWidth() const override { return Width(); }
    int RowsHeight() const override { return Height(); }

    // Takes the decoded row's memory (width x 4 bytes); when it cannot be had, the stream is
    // Refused and writes nothing.
    void Start(const RowTarget& target) override;
    int RowsDone() const override { return rowsDone; }
    void Finish() override;
    void Restart() override;

private:
    // A literal run of 128 pixels of four channels and its count: the most bytes a run takes.
    static constexpr std::size_t LongestRun = 1 + 128 * 4;

    std::size_t FeedLayout(const std::uint8_t* bytes, std::size_t count);
    std::size_t FeedRows(const std::uint8_t* bytes, std::size_t count);
    // Decodes whole rows from `size` bytes and writes each one done; answers the bytes used.
    std::size_t DecodeRows(const std::uint8_t* bytes, std::size_t size, bool final);
    void EmitRow();

    StreamStage stage = StreamStage::Header;
    std::uint8_t layoutBytes[PicLayoutMaxBytes] = {};
    std::size_t layoutCount = 0;
    PicLayout layout;

    PicScanLineDecoder decoder;
    RowTarget target;
    PicRowWriter writeRow = nullptr;  // chosen once, when the rows start
    std::uint8_t* row = nullptr;      // width x 4 bytes, laid out as PicImage's rows
    int rowsDone = 0;
    std::uint8_t carry[LongestRun] = {};
    std::size_t carryCount = 0;
};

// Softimage PIC pictures as the hosts that show pictures read them: the magic the plug-in's
// IsSupported tests, and a PicStream, of one picture and no smaller levels.
extern const PictureFormat picPictureFormat;
