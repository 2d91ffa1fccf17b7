// The WIC decoders' decoding (wic/WicPicture.h) of an arbitrary file, native: the file read in
// chunks whose size the input's last byte chooses, with a request for a smaller level chosen by
// the same byte, as the frame and its scaled copies read it; the size the header pass tells
// held to the picture decoded, and a rectangle copied with a stride both held to the whole.
#include "fuzz/FuzzSupport.h"
#include "pic/PicStream.h"
#include "wic/WicPicture.h"
#include "zit/ZitHeader.h"
#include "zit/ZitStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Pictures of more pixels are not decoded, so one input costs the fuzzer little time.
constexpr std::int64_t DecodedPixelLimit = std::int64_t{1} << 16;

// The input as a file read in chunks of `chunk` bytes; with `blind`, as a pipe, which can
// neither tell its length nor seek.
class InputSource final : public PictureSource {
public:
    InputSource(const std::uint8_t* data, std::size_t size, std::size_t chunk, bool blind)
        : data(data), size(size), chunk(chunk), blind(blind)
    {
    }

    bool Read(std::uint8_t* buffer, std::size_t capacity, std::size_t& got) override
    {
        got = std::min({capacity, chunk, size - at});
        std::memcpy(buffer, data + at, got);
        at += got;
        return true;
    }
    bool Length(std::uint64_t& bytes) override
    {
        bytes = size;
        return !blind;
    }
    bool Seek(std::uint64_t offset) override
    {
        if (blind || offset > size)
            return false;
        at = static_cast<std::size_t>(offset);
        return true;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t chunk;
    bool blind;
    std::size_t at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t mode = size > 0 ? data[size - 1] : 0;
    const std::size_t chunk = std::size_t{1} << (mode & 7);  // 1 to 128 bytes
    const int shrink = (mode >> 3) & 7;
    const bool blind = (mode & 0x40) != 0;
    PictureFile file(size >= 2 && IsZitMagic(data) ? zitPictureFormat : picPictureFormat);
    InputSource source(data, size, chunk, blind);
    if (file.Open(source) != Refusal::None)
        return 0;
    const PictureShape info = file.Info({});
    if (static_cast<std::int64_t>(info.width) * info.height > DecodedPixelLimit)
        return 0;
    const RowsRequest request = shrink == 0 ? RowsRequest{} : RowsRequest{info.width >> shrink, info.height >> shrink};
    const PictureShape requested = file.Info(request);
    DecodedPicture picture;
    // A pipe cannot go back for a second read: the one read is the request's.
    if (!blind)
        Require(file.Decode(source, {}, picture) == Refusal::None, "a picture whose header passed did not decode");
    Require(file.Decode(source, request, picture) == Refusal::None, "a level whose header passed did not decode");
    Require(picture.Width() == requested.rowsWidth && picture.Height() == requested.rowsHeight &&
                picture.HasAlpha() == info.hasAlpha,
            "the decoded picture is not the size the header pass told");
    const std::size_t pixelBytes = static_cast<std::size_t>(picture.PixelBytes());
    const std::size_t stride = static_cast<std::size_t>(picture.Width()) * pixelBytes;
    std::vector<std::uint8_t> whole(stride * static_cast<std::size_t>(picture.Height()));
    Require(picture.Copy({0, 0, picture.Width(), picture.Height()}, stride, whole.size(), whole.data()) ==
                CopyResult::Copied,
            "the whole picture was not copied");
    ConsumeBytes(whole.data(), whole.size());
    // A rectangle from the middle, through a stride 3 bytes wider, into a buffer ending at
    // its last byte: the same bytes as the whole picture's.
    const PixelRect rect{picture.Width() / 3, picture.Height() / 4,
                         picture.Width() - picture.Width() / 3 - picture.Width() / 5,
                         picture.Height() - picture.Height() / 4};
    const std::size_t rectRow = static_cast<std::size_t>(rect.width) * pixelBytes;
    const std::size_t rectStride = rectRow + 3;
    std::vector<std::uint8_t> part(rect.height > 0 ? rectStride * static_cast<std::size_t>(rect.height - 1) + rectRow
                                                   : 0);
    Require(picture.Copy(rect, rectStride, part.size(), part.data()) == CopyResult::Copied,
            "a rectangle was not copied");
    for (std::int64_t y = 0; y < rect.height; ++y) {
        const std::uint8_t* expected = whole.data() + static_cast<std::size_t>(rect.y + y) * stride +
                                       static_cast<std::size_t>(rect.x) * pixelBytes;
        Require(rectRow == 0 ||
                    std::memcmp(part.data() + static_cast<std::size_t>(y) * rectStride, expected, rectRow) == 0,
                "a copied rectangle differs from the whole picture");
    }
    if (!part.empty())
        Require(picture.Copy(rect, rectStride, part.size() - 1, part.data()) == CopyResult::SmallBuffer,
                "a buffer one byte short was taken");
    return 0;
}
