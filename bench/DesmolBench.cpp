// DESMOL: GetPicture through the export against a straight hand-written loop and against
// stb_image, each from the same file to the same DIB, on 4096 x 4096 PIC files.
#include "BenchFiles.h"
#include "BenchSupport.h"
#include "PicEncoder.h"
#include "StbImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int Side = 4096;
constexpr double Pixels = double(Side) * Side;

enum class Content { Natural, Noise, Flat };

// Every file is one colour packet (red, green, blue), optionally followed by an alpha packet,
// of channel size 8 and compression 0 or 2: the layout stb reads the same way.
struct PicFile {
    const char* name;
    Content content;
    std::uint8_t compression;
    bool alpha;
};

const PicFile files[] = {
    {"raw-RGB", Content::Natural, PicStored, false},    {"raw-RGBA", Content::Natural, PicStored, true},
    {"rle-RGB", Content::Natural, PicMixed, false},     {"rle-RGBA", Content::Natural, PicMixed, true},
    {"rle-noise-RGBA", Content::Noise, PicMixed, true},  // all literal runs
    {"rle-flat-RGBA", Content::Flat, PicMixed, true},    // one long run a section
};

std::uint8_t Noise()
{
    return static_cast<std::uint8_t>(NoiseWord() >> 24);
}

// A smooth picture: colour bands a few pixels wide, with tiles of noise here and there, so a
// scan line holds literal runs, short runs and the odd long one; alpha changes slowly.
void FillNatural(PicPicture& picture)
{
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            std::uint8_t* pixel = picture.At(x, y);
            const bool noisy = (((x >> 6) * 7 + (y >> 6) * 3) % 5) == 0;
            const bool flat = (((x >> 7) + (y >> 7) * 5) % 7) == 0;
            for (int c = 0; c < 3; ++c) {
                const int smooth = flat ? 90 + 40 * c : (x * (c + 1) / 24 + y * (3 - c) / 32);
                pixel[c] = static_cast<std::uint8_t>(smooth + (noisy ? Noise() & 0x0F : 0));
            }
            pixel[3] = static_cast<std::uint8_t>(std::min(255, 128 + ((x + y) >> 5)));
        }
    }
}

Bytes MakePic(const PicFile& file)
{
    PicPicture picture(Side, Side);
    switch (file.content) {
    case Content::Natural: FillNatural(picture); break;
    case Content::Noise: std::generate(picture.rgba.begin(), picture.rgba.end(), Noise); break;
    case Content::Flat:
        for (std::size_t i = 0; i < picture.rgba.size(); ++i)
            picture.rgba[i] = static_cast<std::uint8_t>(0x40 + 0x30 * (i % 4));
        break;
    }
    return EncodePic(picture, file.compression, file.alpha);
}

const std::string& PicPath(std::size_t index)
{
    return BenchFile(std::string(files[index].name) + ".pic", [index] { return MakePic(files[index]); });
}

// What GetPicture may hold at its peak: the file, 4 bytes a pixel and the DIB.
double AllowedBytes(const std::string& path)
{
    return static_cast<double>(ReadWholeFile(path).size()) + 4 * Pixels + static_cast<double>(BitmapBytes(Side, Side)) +
           40;
}

// ---- the baselines' pixel writes, as a careful hand-written converter does them ----

// Pixel red, green, blue at `out` as blue, green, red, in one 4-byte store whose top byte the
// next pixel overwrites; `last` (a row's last pixel) stores exactly three bytes.
inline void PutBgr(std::uint8_t* out, std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool last = false)
{
    if (last) {
        out[0] = blue;
        out[1] = green;
        out[2] = red;
        return;
    }
    const std::uint32_t bgr = blue | green << 8 | red << 16;
    std::memcpy(out, &bgr, 4);
}

// ---- the straight loop: the scan lines decoded straight into the DIB rows ----

struct Input {
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::size_t Left() const { return static_cast<std::size_t>(end - at); }
};

// One section of a scan line; colour values go to `out` as blue, green, red (null: skipped).
bool Section(Input& in, int channels, bool mixed, std::uint8_t* out)
{
    const auto put = [&](const std::uint8_t* values, int x, int count) {
        if (out == nullptr)
            return;
        for (int end = x + count; x < end; ++x, values += 3)
            PutBgr(out + 3 * x, values[0], values[1], values[2], x == Side - 1);
    };
    const auto stride = static_cast<std::size_t>(channels);
    if (!mixed) {
        if (in.Left() < Side * stride)
            return false;
        put(in.at, 0, Side);
        in.at += Side * stride;
        return true;
    }
    for (int x = 0; x < Side;) {
        if (in.Left() < 1)
            return false;
        const int count = *in.at++;
        int length = 0;
        if (count < 128) {
            length = std::min(count + 1, Side - x);
            if (in.Left() < static_cast<std::size_t>(count + 1) * stride)
                return false;
            put(in.at, x, length);
            in.at += static_cast<std::size_t>(count + 1) * stride;
        } else {
            if (count == 128) {
                if (in.Left() < 2)
                    return false;
                length = LoadU16Be(in.at);
                in.at += 2;
            } else {
                length = count - 127;
            }
            if (in.Left() < stride)
                return false;
            length = std::min(length, Side - x);
            if (out != nullptr) {
                for (int i = x; i < x + length; ++i)
                    PutBgr(out + 3 * i, in.at[0], in.at[1], in.at[2], i == Side - 1);
            }
            in.at += stride;
        }
        x += length;
    }
    return true;
}

int StraightLoop(const std::string& path, BitmapBlocks& bitmap)
{
    const Bytes file = ReadWholeFile(path);
    if (file.size() < 112 || LoadU16Be(file.data() + 92) != Side || LoadU16Be(file.data() + 94) != Side)
        return 6;
    Input in{file.data() + 104, file.data() + file.size()};
    const bool alpha = in.at[0] != 0;
    const bool colourMixed = (in.at[2] & 2) != 0;
    const bool alphaMixed = alpha && (in.at[6] & 2) != 0;
    in.at += alpha ? 8 : 4;
    const std::size_t stride = BitmapBytes(Side, 1);
    std::uint8_t* dib = NewBitmap(Side, Side, bitmap);
    if (dib == nullptr)
        return 4;
    for (int y = 0; y < Side; ++y) {
        std::uint8_t* row = dib + (Side - 1 - y) * stride;
        if (!Section(in, 3, colourMixed, row) || (alpha && !Section(in, 1, alphaMixed, nullptr)))
            return 6;
        std::memset(row + 3 * Side, 0, stride - 3 * Side);
    }
    return 0;
}

// ---- stb_image: the file decoded to red, green, blue, alpha, then turned into the DIB ----

int StbPath(const std::string& path, BitmapBlocks& bitmap)
{
    const Bytes file = ReadWholeFile(path);
    int width = 0;
    int height = 0;
    std::uint8_t* rgba = StbLoadRgba(file.data(), file.size(), width, height);
    if (rgba == nullptr)
        return 6;
    const std::size_t stride = BitmapBytes(width, 1);
    std::uint8_t* dib = NewBitmap(width, height, bitmap);
    if (dib == nullptr) {
        StbFree(rgba);
        return 4;
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * width * 4;
        std::uint8_t* out = dib + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x, in += 4, out += 3)
            PutBgr(out, in[0], in[1], in[2], x == width - 1);
        std::memset(out, 0, stride - 3 * static_cast<std::size_t>(width));
    }
    StbFree(rgba);
    return 0;
}

// ---- the benchmarks ----

const PluginLibrary& Desmol()
{
    return BenchPlugin("DESMOL.spi");
}

void GetPictureOf(benchmark::State& state, std::size_t index)
{
    const std::string& path = PicPath(index);
    TimeGetPicture(state, "DESMOL.spi", path, Pixels, AllowedBytes(path));
}

template <int (*Baseline)(const std::string&, BitmapBlocks&)>
void BaselineOf(benchmark::State& state, std::size_t index)
{
    const std::string& path = PicPath(index);
    TimeBaseline(
        state, [&path](BitmapBlocks& bitmap) { return Baseline(path, bitmap); }, Pixels);
}

// What a viewer pays per file of a folder it lists: the header and the packet list read, the
// scan lines never touched.
void GetPictureInfoOf(benchmark::State& state, std::size_t index)
{
    const std::string& path = PicPath(index);
    for (auto _ : state) {
        PictureInfo info{};
        if (Desmol().getPictureInfo(path.c_str(), 0, 0, &info) != 0 || info.width != Side)
            state.SkipWithError("GetPictureInfo failed");
    }
}

void IsSupportedOfBytes(benchmark::State& state)
{
    Bytes buffer(2048, 0);
    const std::uint8_t magic[] = {0x53, 0x80, 0xF6, 0x34};
    std::memcpy(buffer.data(), magic, sizeof magic);
    for (auto _ : state)
        benchmark::DoNotOptimize(Desmol().isSupported("a.pic", reinterpret_cast<std::uintptr_t>(buffer.data())));
}

[[maybe_unused]] const bool registered = [] {
    for (std::size_t i = 0; i < std::size(files); ++i) {
        const std::string file = files[i].name;
        benchmark::RegisterBenchmark(("DESMOL/GetPicture/" + file).c_str(), GetPictureOf, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DESMOL/StraightLoop/" + file).c_str(), BaselineOf<StraightLoop>, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("DESMOL/stb_image/" + file).c_str(), BaselineOf<StbPath>, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const std::size_t i : {std::size_t{0}, std::size_t{3}}) {
        benchmark::RegisterBenchmark(("DESMOL/GetPictureInfo/" + std::string(files[i].name)).c_str(), GetPictureInfoOf,
                                     i)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("DESMOL/IsSupported", IsSupportedOfBytes);
    return true;
}();

}  // namespace
