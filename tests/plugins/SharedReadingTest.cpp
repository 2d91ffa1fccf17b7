// Every entry point of both plug-ins reads the files the others read: a file that another
// program holds open, and a path longer than 260 characters.
#include "PicEncoder.h"
#include "TestFiles.h"
#include "ZitFormatCases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A texture and a picture, each with the plug-in that reads it.
struct PictureFile {
    const char* module;
    const char* suffix;
    Bytes bytes;
};

std::vector<PictureFile> PictureFiles()
{
    Bytes texture = ZitHeaderFile(0x2084, 0, 0, 7, 5);
    for (std::uint32_t i = 0; i < 7 * 5; ++i)
        AppendLe32(texture, 0xFF000000u | i * 0x030507u);
    return {
        {"KOBRAN.spi", ".zit", texture},
        {"DESMOL.spi", ".pic", EncodePic(PatternPicture(9, 6, 3), PicMixed, true)},
    };
}

// GetPictureInfo and GetPicture of `path` both succeed and agree, and give `expected`.
void ExpectReadable(const PluginLibrary& plugin, const std::string& path, const HostBitmap& expected)
{
    PictureInfo info{};
    EXPECT_EQ(plugin.getPictureInfo(path.c_str(), 0, 0, &info), Success);
    const HostBitmap bitmap = CallGetPicture(plugin, path.c_str());
    ASSERT_EQ(bitmap.result, Success);
    EXPECT_EQ(std::int32_t{info.width}, bitmap.Dib().Width());
    EXPECT_EQ(std::int32_t{info.height}, bitmap.Dib().Height());
    EXPECT_EQ(bitmap.header, expected.header);
    EXPECT_EQ(bitmap.pixels, expected.pixels);
}

TEST(SharedReading, PathsLongerThan260CharactersRead)
{
    // Nested folders, as a user's deep project tree makes them.
    std::filesystem::path folder = FreshTempPath("-long");
    const std::filesystem::path top = folder;
    for (int level = 0; level < 6; ++level)
        folder /= "a folder with a rather long name for its level " + std::to_string(level);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ASSERT_FALSE(error) << error.message();
    for (const PictureFile& picture : PictureFiles()) {
        SCOPED_TRACE(picture.module);
        const TempFile shortPath(picture.bytes, picture.suffix);
        const std::string longPath = (folder / (std::string("picture") + picture.suffix)).string();
        ASSERT_GT(longPath.size(), 260u);
        WriteAll(longPath, picture.bytes);
        ASSERT_EQ(ReadAll(longPath), picture.bytes);
        const PluginLibrary& plugin = Plugin(picture.module);
        ExpectReadable(plugin, longPath, CallGetPicture(plugin, shortPath.c_str()));
    }
    std::filesystem::remove_all(top, error);
}

#ifdef _WIN32

// A second process (holdfile.exe, beside the tests) holding a file open for reading and
// writing, sharing everything, until this object goes.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE childInput = nullptr;
        HANDLE childOutput = nullptr;
        if (CreatePipe(&childInput, &input, &inherit, 0) == 0 || CreatePipe(&output, &childOutput, &inherit, 0) == 0)
            return;
        SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string command = "holdfile.exe \"" + path + "\"";
        const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process) != 0;
        CloseHandle(childInput);
        CloseHandle(childOutput);
        if (!started)
            return;
        // Its first line says whether it holds the file.
        char buffer[64] = {};
        DWORD got = 0;
        for (DWORD total = 0; total < sizeof buffer - 1 && std::string(buffer).find('\n') == std::string::npos;
             total += got) {
            if (ReadFile(output, buffer + total, sizeof buffer - 1 - total, &got, nullptr) == 0 || got == 0)
                break;
        }
        answer = buffer;
    }

    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    ~HeldFile()
    {
        // Its input ends: it lets go of the file and exits.
        if (input != nullptr)
            CloseHandle(input);
        if (process.hProcess != nullptr) {
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        if (output != nullptr)
            CloseHandle(output);
    }

    bool Held() const { return answer.rfind("held", 0) == 0; }
    const std::string& Answer() const { return answer; }

private:
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    PROCESS_INFORMATION process{};
    std::string answer;
};

TEST(SharedReading, FilesThatAnotherProgramHoldsOpenRead)
{
    for (const PictureFile& picture : PictureFiles()) {
        SCOPED_TRACE(picture.module);
        const TempFile file(picture.bytes, picture.suffix);
        const PluginLibrary& plugin = Plugin(picture.module);
        const HostBitmap expected = CallGetPicture(plugin, file.c_str());
        ASSERT_EQ(expected.result, Success);
        const HeldFile held(file.Path());
        ASSERT_TRUE(held.Held()) << held.Answer();
        ExpectReadable(plugin, file.Path(), expected);
    }
}

#endif

}  // namespace
