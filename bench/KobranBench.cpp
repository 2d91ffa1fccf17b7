// KOBRAN: GetPicture through the export against a straight hand-written loop from the same
// file to the same DIB, on 4096 x 4096 textures of every format code.
#include "BenchFiles.h"
#include "BenchSupport.h"
#include "ZitFixtures.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int Side = 4096;

struct Format {
    const char* name;
    int code;
    int paletteCount;
};

const Format formats[] = {
    {"RGB332", 0x0801, 0},        {"RGB565", 0x1002, 0},        {"ARGB1555", 0x1012, 0},
    {"ARGB4444", 0x1042, 0},      {"RGB888", 0x1803, 0},        {"ARGB8888", 0x2084, 0},
    {"pal8-RGB565", 0x8802, 256}, {"pal8-ARGB1555", 0x8812, 256}, {"pal8-ARGB4444", 0x8842, 256},
    {"pal8-RGB888", 0x8803, 256}, {"pal8-ARGB8888", 0x8884, 256}, {"pal4-RGB565", 0x8402, 16},
    {"pal4-RGB888", 0x8403, 16},
};

const PluginLibrary& Kobran()
{
    return BenchPlugin("KOBRAN.spi");
}

Bytes MakeTexture(const Format& format)
{
    const int bytesPerColor = format.code & 0xF;
    const int pixelBits = (format.code >> 8) & 0x3F;
    Bytes bytes = ZitHeaderBytes(format.code, format.paletteCount, 0, Side, Side);
    const std::size_t payload = static_cast<std::size_t>(format.paletteCount * bytesPerColor) +
                                static_cast<std::size_t>(Side) * Side * static_cast<std::size_t>(pixelBits) / 8;
    for (std::size_t i = 0; i < payload; ++i)
        bytes.push_back(static_cast<std::uint8_t>(NoiseWord() >> 24));
    return bytes;
}

const std::string& TexturePath(std::size_t index)
{
    return BenchFile(std::string(formats[index].name) + ".zit", [index] { return MakeTexture(formats[index]); });
}

// ---- the straight loop: no classes, no calls per pixel, the format chosen once ----

inline std::uint32_t Decode(std::uint32_t v, int bits, int kind)
{
    switch (bits) {
    case 8: return ((v & 0xE0) << 16) | ((v & 0x1C) << 11) | ((v & 0x03) << 6);
    case 16:
        if (kind == 0) return (((v >> 8) & 0xF8) << 16) | (((v >> 3) & 0xFC) << 8) | ((v & 0x1F) << 3);
        if (kind == 1) return (((v >> 7) & 0xF8) << 16) | (((v >> 2) & 0xF8) << 8) | ((v & 0x1F) << 3);
        return (((v >> 4) & 0xF0) << 16) | ((v & 0xF0) << 8) | ((v & 0x0F) << 4);
    default: return v & 0xFFFFFF;
    }
}

template <int PixelBytes, class ColorOf>
void Rows(const std::uint8_t* in, std::uint8_t* dib, std::size_t stride, ColorOf colorOf)
{
    for (int y = 0; y < Side; ++y) {
        std::uint8_t* out = dib + (Side - 1 - y) * stride;
        for (int x = 0; x < Side; ++x, in += PixelBytes, out += 3) {
            const std::uint32_t c = colorOf(in, x);
            out[0] = static_cast<std::uint8_t>(c);
            out[1] = static_cast<std::uint8_t>(c >> 8);
            out[2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
}

template <int Bits, int Kind>
void DirectRows(const std::uint8_t* in, std::uint8_t* dib, std::size_t stride)
{
    Rows<Bits / 8>(in, dib, stride, [](const std::uint8_t* at, int) { return Decode(LoadLe(at, Bits / 8), Bits, Kind); });
}

int StraightLoop(const std::string& path, BitmapBlocks& bitmap)
{
    const Bytes file = ReadWholeFile(path);
    if (file.size() < 16)
        return 6;
    const int code = LoadU16Le(file.data() + 2);
    const int paletteCount = LoadU16Le(file.data() + 4);
    const int bytesPerColor = code & 0xF;
    const int kind = (code >> 4) & 0xF;
    const std::size_t stride = BitmapBytes(Side, 1);
    std::uint8_t* dib = NewBitmap(Side, Side, bitmap);
    if (dib == nullptr)
        return 4;

    const std::uint8_t* data = file.data() + 16;
    std::uint32_t palette[256] = {};
    if ((code & 0xC000) == 0x8000) {
        for (int i = 0; i < paletteCount && i < 256; ++i)
            palette[i] = Decode(LoadLe(data + i * bytesPerColor, bytesPerColor), bytesPerColor * 8, kind);
        data += paletteCount * bytesPerColor;
    }
    switch (code) {
    case 0x0801: DirectRows<8, 0>(data, dib, stride); break;
    case 0x1002: DirectRows<16, 0>(data, dib, stride); break;
    case 0x1012: DirectRows<16, 1>(data, dib, stride); break;
    case 0x1042: DirectRows<16, 4>(data, dib, stride); break;
    case 0x1803: DirectRows<24, 0>(data, dib, stride); break;
    case 0x2084: DirectRows<32, 0>(data, dib, stride); break;
    case 0x8402:
    case 0x8403:
        for (int y = 0; y < Side; ++y) {
            const std::uint8_t* in = data + static_cast<std::size_t>(y) * Side / 2;
            std::uint8_t* out = dib + (Side - 1 - y) * stride;
            for (int x = 0; x < Side; ++x, out += 3) {
                const std::uint8_t pair = in[x >> 1];
                const std::uint32_t c = palette[(x & 1) != 0 ? pair >> 4 : pair & 0x0F];
                out[0] = static_cast<std::uint8_t>(c);
                out[1] = static_cast<std::uint8_t>(c >> 8);
                out[2] = static_cast<std::uint8_t>(c >> 16);
            }
        }
        break;
    default:
        Rows<1>(data, dib, stride, [&palette](const std::uint8_t* at, int) { return palette[*at]; });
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
    TimeBaseline(state, [&path](BitmapBlocks& bitmap) { return StraightLoop(path, bitmap); },
                 Pixels);
}

void GetPictureInfoOfTexture(benchmark::State& state)
{
    const std::string& path = TexturePath(5);
    for (auto _ : state) {
        PictureInfo info{};
        benchmark::DoNotOptimize(Kobran().getPictureInfo(path.c_str(), 0, 0, &info));
    }
}

void IsSupportedOfBytes(benchmark::State& state)
{
    const Bytes first = {0x5A, 0x54, 0x84, 0x20};
    Bytes buffer(2048, 0);
    std::memcpy(buffer.data(), first.data(), first.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(Kobran().isSupported("a.zit", reinterpret_cast<std::uintptr_t>(buffer.data())));
}

[[maybe_unused]] const bool registered = [] {
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        benchmark::RegisterBenchmark((std::string("KOBRAN/GetPicture/") + formats[i].name).c_str(), GetPictureOf, i)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("KOBRAN/StraightLoop/") + formats[i].name).c_str(), StraightLoopOf, i)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark("KOBRAN/GetPictureInfo", GetPictureInfoOfTexture);
    benchmark::RegisterBenchmark("KOBRAN/IsSupported", IsSupportedOfBytes);
    return true;
}();

}  // namespace
