// KOBRAN: GetPicture through the export against a straight hand-written loop from the same
// file to the same DIB, on 4096 x 4096 textures of every format code; and the instructions a
// pixel of both, on 1024 x 1024 textures, for scripts/instructions.
#include "BenchFiles.h"
#include "BenchSupport.h"
#include "ZitFixtures.h"
#include "zit/ZitFormats.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>

namespace {

// 4096 x 4096 gives 16,777,216 pixels a benchmark call.
constexpr int Side = 4096;

// Every format of the table, named as the zit tool names it.
constexpr auto& formats = zitFormats;

const PluginLibrary& Kobran()
{
    return BenchPlugin("KOBRAN.spi");
}

Bytes MakeTexture(const ZitFormat& format, int side)
{
    // The low nibble of the code is bytes per palette colour, bits 8-13 are bits per pixel and
    // bits 4-7 are the colour kind. For example, 0x1803 gives 3 bytes, 24 bits and kind 0.
    const int bytesPerColor = format.code & 0xF;
    const int pixelBits = (format.code >> 8) & 0x3F;
    Bytes bytes = ZitHeaderFile(format.code, format.paletteLimit, 0, side, side);
    // Palette bytes plus packed pixels, all noise. For example, 24 bits at 4096 gives 50,331,648
    // pixel bytes.
    const std::size_t payload = static_cast<std::size_t>(format.paletteLimit * bytesPerColor) +
                                static_cast<std::size_t>(side) * side * static_cast<std::size_t>(pixelBits) / 8;
    for (std::size_t i = 0; i < payload; ++i)
        bytes.push_back(static_cast<std::uint8_t>(NoiseWord() >> 24));
    return bytes;
}

const std::string& TexturePath(std::size_t index, int side = Side)
{
    // The side is part of the name, so 4096 and 1024 textures of one format are separate files.
    return BenchFile(std::string(formats[index].name) + "-" + std::to_string(side) + ".zit",
                     [index, side] { return MakeTexture(formats[index], side); });
}

// ---- the straight loop: no classes, no calls per pixel, the format chosen once ----

inline std::uint32_t Decode(std::uint32_t v, int bits, int kind)
{
    switch (bits) {
    // 3-3-2: red bits 7-5 go to bits 23-21, green to 15-13 and blue to 7-6. For example, 0xFF
    // becomes 0xE0E0C0.
    case 8: return ((v & 0xE0) << 16) | ((v & 0x1C) << 11) | ((v & 0x03) << 6);
    case 16:
        if (kind == 0)
            return (((v >> 8) & 0xF8) << 16) | (((v >> 3) & 0xFC) << 8) | ((v & 0x1F) << 3);
        if (kind == 1)
            return (((v >> 7) & 0xF8) << 16) | (((v >> 2) & 0xF8) << 8) | ((v & 0x1F) << 3);
        // Any other kind reads the 4-bit fields at bits 11-8, 7-4 and 3-0; bits 15-12 are dropped.
        return (((v >> 4) & 0xF0) << 16) | ((v & 0xF0) << 8) | ((v & 0x0F) << 4);
    default: return v & 0xFFFFFF;
    }
}

// File row y goes to DIB row height-1-y. `in` runs on across rows, so the file's rows are packed.
// colorOf returns 0x00RRGGBB, which is stored as blue, green, red.
template <int PixelBytes, class ColorOf>
void Rows(const std::uint8_t* in, std::uint8_t* dib, int width, int height, std::size_t stride, ColorOf colorOf)
{
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = dib + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x, in += PixelBytes, out += 3) {
            const std::uint32_t c = colorOf(in, x);
            out[0] = static_cast<std::uint8_t>(c);
            out[1] = static_cast<std::uint8_t>(c >> 8);
            out[2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
}

template <int Bits, int Kind>
void DirectRows(const std::uint8_t* in, std::uint8_t* dib, int width, int height, std::size_t stride)
{
    Rows<Bits / 8>(in, dib, width, height, stride,
                   [](const std::uint8_t* at, int) { return Decode(LoadLe(at, Bits / 8), Bits, Kind); });
}

// The file's bytes to the DIB. The file is read by the caller, so that a count of this
// function's instructions holds the conversion alone.
int StraightLoop(const Bytes& file, BitmapBlocks& bitmap)
{
    if (file.size() < 16)
        return 6;
    // Little-endian header fields: code at 2, palette count at 4, width at 8 and height at 10.
    // Pixels start at 16.
    const int code = LoadU16Le(file.data() + 2);
    const int paletteCount = LoadU16Le(file.data() + 4);
    const int width = LoadU16Le(file.data() + 8);
    const int height = LoadU16Le(file.data() + 10);
    const int bytesPerColor = code & 0xF;
    const int kind = (code >> 4) & 0xF;
    const std::size_t stride = BitmapBytes(width, 1);
    std::uint8_t* dib = NewBitmap(width, height, bitmap);
    if (dib == nullptr)
        return 4;

    const std::uint8_t* data = file.data() + 16;
    std::uint32_t palette[256] = {};
    // The palette is read only when the code's top two bits are 10. Entries past the count stay
    // zero.
    if ((code & 0xC000) == 0x8000) {
        for (int i = 0; i < paletteCount && i < 256; ++i)
            palette[i] = Decode(LoadLe(data + i * bytesPerColor, bytesPerColor), bytesPerColor * 8, kind);
        // The pointer advances past the full count, even when more than 256 colours were skipped.
        data += paletteCount * bytesPerColor;
    }
    // Dispatch is on the exact code; any unlisted code falls to the default case.
    switch (code) {
    case 0x0801: DirectRows<8, 0>(data, dib, width, height, stride); break;
    case 0x1002: DirectRows<16, 0>(data, dib, width, height, stride); break;
    case 0x1012: DirectRows<16, 1>(data, dib, width, height, stride); break;
    case 0x1042: DirectRows<16, 4>(data, dib, width, height, stride); break;
    case 0x1803: DirectRows<24, 0>(data, dib, width, height, stride); break;
    case 0x2084: DirectRows<32, 0>(data, dib, width, height, stride); break;
    case 0x8402:
    case 0x8403:
        for (int y = 0; y < height; ++y) {
            // Two pixels a byte: an even x takes the low nibble and an odd x the high one. For
            // example, x = 5 reads the high nibble of in[2].
            const std::uint8_t* in = data + static_cast<std::size_t>(y) * width / 2;
            std::uint8_t* out = dib + (height - 1 - y) * stride;
            for (int x = 0; x < width; ++x, out += 3) {
                const std::uint8_t pair = in[x >> 1];
                const std::uint32_t c = palette[(x & 1) != 0 ? pair >> 4 : pair & 0x0F];
                out[0] = static_cast<std::uint8_t>(c);
                out[1] = static_cast<std::uint8_t>(c >> 8);
                out[2] = static_cast<std::uint8_t>(c >> 16);
            }
        }
        break;
    default:
        // One byte per pixel, used as a palette index.
        Rows<1>(data, dib, width, height, stride, [&palette](const std::uint8_t* at, int) { return palette[*at]; });
        break;
    }
    return 0;
}

constexpr double Pixels = double(Side) * Side;

void GetPictureOf(benchmark::State& state, std::size_t index)
{
    const std::string& path = TexturePath(index);
    // What GetPicture may hold at its peak: the palette, the pixel block and the DIB.
    const double allowed =
        static_cast<double>(ReadWholeFile(path).size() - 16) + static_cast<double>(BitmapBytes(Side, Side)) + 40;
    TimeGetPicture(state, "KOBRAN.spi", path, Pixels, allowed);
}

void StraightLoopOf(benchmark::State& state, std::size_t index)
{
    const std::string& path = TexturePath(index);
    // The file is read inside the timed call, so the baseline pays for reading as GetPicture does.
    TimeBaseline(
        state, [&path](BitmapBlocks& bitmap) { return StraightLoop(ReadWholeFile(path), bitmap); }, Pixels);
}

void GetPictureInfoOfTexture(benchmark::State& state)
{
    const std::string& path = TexturePath(5);
    // Each iteration uses a fresh zeroed PictureInfo; DoNotOptimize keeps the call from being
    // dropped.
    for (auto _ : state) {
        PictureInfo info{};
        benchmark::DoNotOptimize(Kobran().getPictureInfo(path.c_str(), 0, 0, &info));
    }
}

void IsSupportedOfBytes(benchmark::State& state)
{
    const Bytes first = {0x5A, 0x54, 0x84, 0x20};
    Bytes buffer(2048, 0);
    // The four bytes sit at the front of a 2048-byte zeroed buffer, whose address is passed as an
    // integer.
    std::memcpy(buffer.data(), first.data(), first.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(Kobran().isSupported("a.zit", reinterpret_cast<std::uintptr_t>(buffer.data())));
}

// ---- instructions a pixel: the conversion alone, counted by callgrind ----

constexpr int CountedSide = 1024;

// Callgrind counts while `call` runs (the process runs with collection off) and writes the
// count under `label`.
template <class Call>
int Counted(const std::string& label, Call call)
{
    // The first toggle turns collection on and the second turns it off again, so only `call` is
    // counted. The dump writes the count under `label` and zeroes the counters for the next label.
    CALLGRIND_TOGGLE_COLLECT;
    const int result = call();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label.c_str());
    return result;
}

// The nonzero return stops GetPicture, which then returns 1; the check further down expects that.
int WINAPI StopAfterFirstRow(int, int, std::intptr_t)
{
    return 1;
}

}  // namespace

int CountKobranInstructions()
{
    // Outside valgrind the callgrind macros do nothing, so no counts would be written.
    if (RUNNING_ON_VALGRIND == 0) {
        std::fprintf(stderr,
                     "%s: counts only under valgrind --tool=callgrind --collect-atstart=no "
                     "(scripts/instructions)\n",
                     InstructionsOption);
        return 1;
    }
    const PluginLibrary& kobran = Kobran();
    if (kobran.getPicture == nullptr)
        return 1;
    // Each format writes three labelled counts in a fixed order, then its line.
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        const std::string& path = TexturePath(i, CountedSide);
        const std::string name = formats[i].name;
        // GetPicture whole, then stopped by the callback after its first row: the difference
        // is the conversion of every other row, without the loading and the allocations.
        BitmapBlocks whole;
        // Separate blocks, so the stopped call does not write into the whole call's bitmap.
        BitmapBlocks firstRow;
        const int wholeResult = Counted(name + " export", [&] {
            return kobran.getPicture(path.c_str(), 0, 0, whole.HeaderOut(), whole.PixelsOut(), nullptr, 0);
        });
        const int firstRowResult = Counted(name + " export-first-row", [&] {
            return kobran.getPicture(path.c_str(), 0, 0, firstRow.HeaderOut(), firstRow.PixelsOut(), StopAfterFirstRow,
                                     0);
        });
        // Read outside Counted, so the straight count holds the conversion alone.
        const Bytes file = ReadWholeFile(path);
        BitmapBlocks straight;
        const int straightResult = Counted(name + " straight", [&] { return StraightLoop(file, straight); });
        // Any unexpected result ends the whole run with 1, and later formats are not counted.
        if (wholeResult != 0 || firstRowResult != 1 || straightResult != 0) {
            std::fprintf(stderr, "%s: %s did not convert (%d %d %d)\n", InstructionsOption, path.c_str(), wholeResult,
                         firstRowResult, straightResult);
            return 1;
        }
        std::printf("%s %d %d\n", name.c_str(), CountedSide, CountedSide);
    }
    return 0;
}

namespace {

// Runs during static initialisation, before main calls benchmark::Initialize. The
// "KOBRAN/GetPicture/" and "KOBRAN/StraightLoop/" prefixes with the same format suffix are what
// BenchMain pairs into one ratio line per format.
[[maybe_unused]] const bool registered = [] {
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        benchmark::RegisterBenchmark((std::string("KOBRAN/GetPicture/") + formats[i].name).c_str(), GetPictureOf, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("KOBRAN/StraightLoop/") + formats[i].name).c_str(), StraightLoopOf, i)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("KOBRAN/GetPictureInfo", GetPictureInfoOfTexture);
    benchmark::RegisterBenchmark("KOBRAN/IsSupported", IsSupportedOfBytes);
    return true;
}();

}  // namespace
