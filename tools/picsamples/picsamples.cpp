// picsamples: writes the sample PIC files (stored and mixed runs, with and without alpha)
// with the tests' own encoder. With --check it compares the files in DIR instead.
#include "PicEncoder.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Sample {
    const char* name;
    PicPicture picture;
    std::uint8_t compression;
    bool alpha;
};

void SetPixel(PicPicture& picture, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    std::uint8_t* pixel = picture.At(x, y);
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = a;
}

std::uint8_t Byte(int value)
{
    return static_cast<std::uint8_t>(value);
}

// A smooth picture: every pixel differs from its neighbour, so runs are of no use.
PicPicture Gradient(int width, int height)
{
    PicPicture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = 2 * x - width;
            const int dy = 2 * y - height;
            const int distance = (dx * dx + dy * dy) * 255 / (width * width + height * height);
            SetPixel(picture, x, y, Byte(x * 255 / (width - 1)), Byte(y * 255 / (height - 1)), 160,
                     Byte(255 - distance));
        }
    }
    return picture;
}

// Bands made for the mixed runs: a flat band (long repeat runs), stripes and a checker
// (short repeat runs), a ramp (literal runs); alpha opaque on the left, fading on the right.
PicPicture Bands(int width, int height)
{
    PicPicture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t alpha = x < 140 ? 255 : Byte(255 - (x - 140) * 12);
            if (y < 6)
                SetPixel(picture, x, y, 30, 60, x < 140 ? 200 : 90, alpha);
            else if (y < 12)
                SetPixel(picture, x, y, (x / 5) % 2 ? 250 : 40, 200, 40, alpha);
            else if (y < 16)
                SetPixel(picture, x, y, Byte(x * 255 / (width - 1)), Byte(y * 12), Byte(255 - x), alpha);
            else
                SetPixel(picture, x, y, ((x / 8 + y / 4) % 2) ? 255 : 0, 128, 0, alpha);
        }
    }
    return picture;
}

int Usage()
{
    std::fputs("usage: picsamples DIR          writes the sample PIC files into DIR\n"
               "       picsamples --check DIR  exit 1 unless DIR holds them as they are made\n",
               stderr);
    return 2;
}

bool SameFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    Bytes stored(bytes.size() + 1);
    const std::size_t got = std::fread(stored.data(), 1, stored.size(), file);
    std::fclose(file);
    return got == bytes.size() && std::memcmp(stored.data(), bytes.data(), got) == 0;
}

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check)
        return Usage();
    const std::string directory = argv[argc - 1];
    const Sample samples[] = {
        {"raw-rgb.pic", Gradient(32, 24), PicStored, false},
        {"raw-rgba.pic", Gradient(32, 24), PicStored, true},
        {"rle-rgb.pic", Bands(160, 24), PicMixed, false},
        {"rle-rgba.pic", Bands(160, 24), PicMixed, true},
    };
    int failures = 0;
    for (const Sample& sample : samples) {
        const std::string path = directory + "/" + sample.name;
        const Bytes bytes = EncodePic(sample.picture, sample.compression, sample.alpha);
        if (check ? SameFile(path, bytes) : WriteFile(path, bytes))
            continue;
        std::fprintf(stderr, "picsamples: %s %s\n", path.c_str(),
                     check ? "differs from the encoder's" : "cannot be written");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
