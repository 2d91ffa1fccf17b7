// Saving over the user's files: each case prepares a folder, saves a texture into it through
// the real ZitImage::Save, and compares everything the folder then holds (names, contents,
// modes, links) with what it must hold. A temporary left behind, a link replaced by a file or a
// file written through a planted link all show as a difference in that listing.
#include "TestFiles.h"
#include "platform/FileReplacement.h"
#include "platform/FileReplacementSystem.h"
#include "platform/SystemError.h"
#include "zit/ZitImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/Windows.h"
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const Bytes oldBytes = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
// What saving the texture of MakeTexture prints: its chain has three levels.
const char* const chainLines = "MipmapLevel= 3\nlevel=1 2x2\nlevel=2 1x1\n";

// A texture with a mipmap chain, so that a save prints and generates levels.
void MakeTexture(ZitImage& image, int width)
{
    ASSERT_EQ(image.Create(32, 8, 0, 0, width, width, 0, 1), 1);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y, 0xFF000000u | static_cast<std::uint32_t>(x * 37 + y * 11), 0);
    }
}

// The bytes a save of the 4x4 texture writes, from a save into a fresh file.
const Bytes& NewBytes()
{
    static const Bytes bytes = [] {
        ZitImage image;
        MakeTexture(image, 4);
        const std::string path = FreshTempPath(".zit");
        testing::internal::CaptureStdout();
        const int saved = image.Save(path.c_str());
        testing::internal::GetCapturedStdout();
        Bytes written = ReadAll(path);
        std::remove(path.c_str());
        return saved == 1 ? written : Bytes{};
    }();
    return bytes;
}

// A fresh folder in the temporary folder, open to every user, removed with all it holds.
class Folder {
public:
    Folder() : path(FreshTempPath(".folder"))
    {
        fs::create_directory(path);
        fs::permissions(path, fs::perms::all);
    }
    ~Folder()
    {
        // A folder a case made read-only must be opened again before its files can go.
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    const std::string& Path() const { return path; }

private:
    std::string path;
};

// Every entry under `folder`, one line each, sorted: "name old 0644", "name new 0600",
// "name -> target", "name/ 0755". A temporary's random suffix reads as XXXXXX.
std::vector<std::string> Describe(const std::string& folder)
{
    static const std::regex temporaryName(R"(^(.*/)?\.(.+)\.[A-Za-z0-9]{6}$)");
    std::vector<std::string> lines;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        std::string name = entry.path().lexically_relative(folder).generic_string();
        if (status.type() != fs::file_type::symlink)
            name = std::regex_replace(name, temporaryName, "$1.$2.XXXXXX");
        std::string line = name;
        char mode[8] = "";
#ifndef _WIN32
        std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(status.permissions()) & 07777);
#endif
        switch (status.type()) {
        case fs::file_type::symlink: line += " -> " + fs::read_symlink(entry.path()).generic_string(); break;
        case fs::file_type::directory:
            line += '/';
            line += mode;
            break;
        case fs::file_type::regular: {
            const Bytes bytes = ReadAll(entry.path().string());
            line += bytes == oldBytes ? " old" : bytes == NewBytes() ? " new" : " other";
            line += mode;
            break;
        }
        default: line += " special";
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

#ifndef _WIN32

namespace {

void Old(const std::string& path, mode_t mode)
{
    WriteAll(path, oldBytes);
    chmod(path.c_str(), mode);
}

struct SaveCase {
    const char* name;
    void (*prepare)(const Folder& folder);  // run as the saving user
    const char* target;                     // given to Save, within the folder
    int result;
    int error;  // FileError() after a failed save
    bool printed;
    std::vector<std::string> after;
    // A failing write: the file-size limit, and the signal the child raises when it is hit
    // (0: SIGXFSZ is ignored and the write fails).
    rlim_t fileSizeLimit = RLIM_INFINITY;
    int signalAtLimit = 0;
    int width = 4;  // of the texture saved
};

int signalToRaise = 0;

extern "C" void RaiseAtLimit(int)
{
    std::raise(signalToRaise);
}

// What the child reports through a pipe.
struct Outcome {
    int result = -1;
    int error = -1;
};

// Root may write anything: the save runs as nobody then, so the permission cases mean what
// they say.
void BecomeUnprivileged()
{
    if (geteuid() != 0)
        return;
    constexpr uid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
        _exit(120);
}

// Saves in a forked child (the limits, signals and user stay there); the wait status, what the
// child printed and what Save returned come back.
int SaveInChild(const Folder& folder, const SaveCase& c, Outcome& outcome, std::string& printed)
{
    int outputPipe[2];
    int outcomePipe[2];
    if (pipe(outputPipe) != 0 || pipe(outcomePipe) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(outputPipe[0]);
        close(outcomePipe[0]);
        dup2(outputPipe[1], STDOUT_FILENO);
        BecomeUnprivileged();
        umask(022);
        if (c.prepare != nullptr)
            c.prepare(folder);
        ZitImage image;
        MakeTexture(image, c.width);
        RemoveTemporaryOnSignals();
        if (c.signalAtLimit != 0) {
            signalToRaise = c.signalAtLimit;
            std::signal(SIGXFSZ, RaiseAtLimit);
        }
        const rlimit limit = {c.fileSizeLimit, c.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        Outcome result;
        result.result = image.Save((folder / c.target).c_str());
        result.error = image.FileError();
        std::fflush(stdout);
        (void)!write(outcomePipe[1], &result, sizeof result);
        _exit(0);
    }
    close(outputPipe[1]);
    close(outcomePipe[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char buffer[4096];
    ssize_t length = 0;
    while ((length = read(outputPipe[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, static_cast<std::size_t>(length));
    if (read(outcomePipe[0], &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome))
        outcome = Outcome{};
    close(outputPipe[0]);
    close(outcomePipe[0]);
    return status;
}

const std::vector<std::string> untouched = {"t.zit old 0644"};

}  // namespace

TEST(SaveTest, WhatASaveLeavesInTheFolder)
{
    ASSERT_FALSE(NewBytes().empty());
    const SaveCase cases[] = {
        {"a new file gets what the umask allows", nullptr, "t.zit", 1, 0, true, {"t.zit new 0644"}},
        {"an existing file is replaced",
         [](const Folder& f) { Old(f / "t.zit", 0644); },
         "t.zit",
         1,
         0,
         true,
         {"t.zit new 0644"}},
        {"mode 0600 kept", [](const Folder& f) { Old(f / "t.zit", 0600); }, "t.zit", 1, 0, true, {"t.zit new 0600"}},
        {"mode 0640 kept", [](const Folder& f) { Old(f / "t.zit", 0640); }, "t.zit", 1, 0, true, {"t.zit new 0640"}},
        {"a symlink stays a link and its file gets the texture",
         [](const Folder& f) {
             Old(f / "real.zit", 0600);
             symlink("real.zit", (f / "t.zit").c_str());
         },
         "t.zit",
         1,
         0,
         true,
         {"real.zit new 0600", "t.zit -> real.zit"}},
        {"a chain of links, each relative to its own folder",
         [](const Folder& f) {
             mkdir((f / "sub").c_str(), 0755);
             Old(f / "sub/real.zit", 0640);
             symlink("real.zit", (f / "sub/link").c_str());
             symlink("sub/link", (f / "t.zit").c_str());
         },
         "t.zit",
         1,
         0,
         true,
         {"sub/ 0755", "sub/link -> real.zit", "sub/real.zit new 0640", "t.zit -> sub/link"}},
        {"a dangling link creates its target",
         [](const Folder& f) { symlink("made.zit", (f / "t.zit").c_str()); },
         "t.zit",
         1,
         0,
         true,
         {"made.zit new 0644", "t.zit -> made.zit"}},
        {"links and files at names a temporary might take are not followed or touched",
         [](const Folder& f) {
             Old(f / "victim", 0644);
             Old(f / "t.zit", 0644);
             symlink("victim", (f / "t.zit.tmp").c_str());
             symlink("victim", (f / ".t.zit.XXXXXX").c_str());
             Old(f / ".t.zit.tmp", 0600);
         },
         "t.zit",
         1,
         0,
         true,
         {".t.zit.XXXXXX -> victim", ".t.zit.tmp old 0600", "t.zit new 0644", "t.zit.tmp -> victim",
          "victim old 0644"}},
        {"a read-only file is refused",
         [](const Folder& f) { Old(f / "t.zit", 0444); },
         "t.zit",
         0,
         EACCES,
         false,
         {"t.zit old 0444"}},
        {"a link to a read-only file is refused",
         [](const Folder& f) {
             Old(f / "real.zit", 0444);
             symlink("real.zit", (f / "t.zit").c_str());
         },
         "t.zit",
         0,
         EACCES,
         false,
         {"real.zit old 0444", "t.zit -> real.zit"}},
        {"a folder is refused",
         [](const Folder& f) { mkdir((f / "t.zit").c_str(), 0755); },
         "t.zit",
         0,
         EISDIR,
         false,
         {"t.zit/ 0755"}},
        {"a missing folder is refused", nullptr, "none/t.zit", 0, ENOENT, false, {}},
        // The replacement is a rename in the folder: without the folder it cannot be done in one
        // step, and writing the file in place could leave it half written.
        {"a writable file in a read-only folder is refused",
         [](const Folder& f) {
             mkdir((f / "ro").c_str(), 0755);
             Old(f / "ro/t.zit", 0666);
             chmod((f / "ro").c_str(), 0555);
         },
         "ro/t.zit",
         0,
         EACCES,
         false,
         {"ro/ 0555", "ro/t.zit old 0666"}},
        // Replacing one name would leave the other with the old contents.
        {"a file with a second hard link is refused",
         [](const Folder& f) {
             Old(f / "t.zit", 0644);
             link((f / "t.zit").c_str(), (f / "other").c_str());
         },
         "t.zit",
         0,
         EMLINK,
         false,
         {"other old 0644", "t.zit old 0644"}},
        {"a FIFO is refused without waiting for a reader",
         [](const Folder& f) { mkfifo((f / "t.zit").c_str(), 0644); },
         "t.zit",
         0,
         ENOTSUP,
         false,
         {"t.zit special"}},
        {"a link loop is refused",
         [](const Folder& f) { symlink("t.zit", (f / "t.zit").c_str()); },
         "t.zit",
         0,
         ELOOP,
         false,
         {"t.zit -> t.zit"}},
        // The 16 KiB of pixels pass the limit while the stream writes them; the 100 bytes of
        // the small texture only at the flush.
        {"a write past the file-size limit", [](const Folder& f) { Old(f / "t.zit", 0644); }, "t.zit", 0, EFBIG, true,
         untouched, 1000, 0, 64},
        {"a flush past the file-size limit", [](const Folder& f) { Old(f / "t.zit", 0644); }, "t.zit", 0, EFBIG, true,
         untouched, 50},
        {"killed by SIGINT while writing", [](const Folder& f) { Old(f / "t.zit", 0644); }, "t.zit", -1, -1, true,
         untouched, 1000, SIGINT, 64},
        {"killed by SIGTERM while writing", [](const Folder& f) { Old(f / "t.zit", 0644); }, "t.zit", -1, -1, true,
         untouched, 1000, SIGTERM, 64},
        {"killed by SIGHUP while writing", [](const Folder& f) { Old(f / "t.zit", 0644); }, "t.zit", -1, -1, true,
         untouched, 1000, SIGHUP, 64},
        // Nothing can clean up after SIGKILL: the hidden temporary stays, the target is whole.
        {"killed by SIGKILL while writing",
         [](const Folder& f) { Old(f / "t.zit", 0644); },
         "t.zit",
         -1,
         -1,
         true,
         {".t.zit.XXXXXX other 0600", "t.zit old 0644"},
         1000,
         SIGKILL,
         64},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        Outcome outcome;
        std::string printed;
        const int status = SaveInChild(folder, c, outcome, printed);
        if (c.signalAtLimit != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signalAtLimit) << "wait status " << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
            EXPECT_EQ(outcome.result, c.result);
            EXPECT_EQ(outcome.error, c.error);
        }
        // The small texture's chain lines; a killed child's are lost in its buffer.
        if (c.printed && c.width == 4) {
            EXPECT_EQ(printed, chainLines);
        } else if (!c.printed) {
            EXPECT_EQ(printed, "");
        }
        EXPECT_EQ(Describe(folder.Path()), c.after);
    }
}

// The kernel's protected_symlinks rule, kept whatever its setting: in a sticky folder anyone may
// write (/tmp), a stranger may plant a link to lead the user's save to one of the user's files.
// Only root can give a link to another user, so the save runs as root here.
TEST(SaveTest, ALinkInASharedStickyFolderIsFollowedOnlyWhenTheUserOrTheFolderOwnerMadeIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a link another user owns";
    constexpr uid_t user = 0;
    constexpr uid_t stranger = 65534;
    constexpr uid_t folderOwner = 65533;
    struct LinkCase {
        const char* name;
        mode_t folderMode;
        uid_t folderUser;
        uid_t linkUser;
        int error;                  // 0: the link is followed
        bool linkToFolder = false;  // shared/out -> .., saved as shared/out/victim
    };
    const LinkCase cases[] = {
        {"a stranger's link", 01777, user, stranger, EACCES},
        {"a stranger's link in a folder someone else owns", 01777, folderOwner, stranger, EACCES},
        {"the user's own link", 01777, folderOwner, user, 0},
        {"the folder owner's link", 01777, folderOwner, folderOwner, 0},
        {"a stranger's link in a folder that is not sticky", 0777, user, stranger, 0},
        {"a stranger's link in a sticky folder others cannot write", 01775, user, stranger, 0},
        {"a stranger's link to a folder, in the middle of the path", 01777, user, stranger, EACCES, true},
        {"the folder owner's link to a folder, in the middle of the path", 01777, folderOwner, folderOwner, 0, true},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        Old(folder / "victim", 0644);
        ASSERT_EQ(mkdir((folder / "shared").c_str(), 0755), 0);
        ASSERT_EQ(chown((folder / "shared").c_str(), c.folderUser, c.folderUser), 0);
        ASSERT_EQ(chmod((folder / "shared").c_str(), c.folderMode), 0);
        const std::string link = c.linkToFolder ? "out" : "t.zit";
        const std::string linkText = c.linkToFolder ? ".." : "../victim";
        ASSERT_EQ(symlink(linkText.c_str(), (folder / ("shared/" + link)).c_str()), 0);
        ASSERT_EQ(lchown((folder / ("shared/" + link)).c_str(), c.linkUser, c.linkUser), 0);

        FileReplacement replacement;
        const bool begun =
            replacement.Begin((folder / (c.linkToFolder ? "shared/out/victim" : "shared/t.zit")).c_str());
        EXPECT_EQ(replacement.Error(), c.error) << SystemErrorText(replacement.Error());
        if (begun) {
            std::fputs("new", replacement.Stream());
            EXPECT_TRUE(replacement.Commit());
        }
        const std::string victim = c.error == 0 ? "new" : "old file";
        EXPECT_EQ(ReadAll(folder / "victim"), Bytes(victim.begin(), victim.end()));
        // The link stays, and nothing is left beside it.
        EXPECT_EQ(Describe(folder / "shared"), std::vector<std::string>{link + " -> " + linkText});
    }
}

#else

namespace {

// A folder of one file holding the old bytes, with the given attributes.
struct Prepared {
    Folder folder;
    std::string target = folder / "t.zit";
    explicit Prepared(DWORD attributes)
    {
        WriteAll(target, oldBytes);
        SetFileAttributesA(target.c_str(), attributes);
    }
};

}  // namespace

TEST(SaveTest, AnExistingFileIsReplacedKeepingItsAttributes)
{
    const Prepared prepared(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    ZitImage image;
    MakeTexture(image, 4);
    testing::internal::CaptureStdout();
    EXPECT_EQ(image.Save(prepared.target.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), chainLines);
    EXPECT_EQ(Describe(prepared.folder.Path()), std::vector<std::string>{"t.zit new"});
    EXPECT_NE(GetFileAttributesA(prepared.target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(SaveTest, AReadOnlyFileOrAFolderIsRefusedUnchanged)
{
    for (const bool folderTarget : {false, true}) {
        SCOPED_TRACE(folderTarget ? "folder" : "read-only file");
        const Prepared prepared(FILE_ATTRIBUTE_READONLY);
        const std::string target = folderTarget ? prepared.folder / "sub" : prepared.target;
        if (folderTarget)
            fs::create_directory(target);
        ZitImage image;
        MakeTexture(image, 4);
        testing::internal::CaptureStdout();
        EXPECT_EQ(image.Save(target.c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(image.FileError(), ERROR_ACCESS_DENIED);
        const std::vector<std::string> expected =
            folderTarget ? std::vector<std::string>{"sub/", "t.zit old"} : std::vector<std::string>{"t.zit old"};
        EXPECT_EQ(Describe(prepared.folder.Path()), expected);
        SetFileAttributesA(prepared.target.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The replacement fails at its last step, when another program holds the target without
// sharing it: the temporary goes and the target keeps its bytes.
TEST(SaveTest, AFailedReplacementLeavesNoTemporary)
{
    const Prepared prepared(FILE_ATTRIBUTE_NORMAL);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(prepared.target.c_str()));
    ASSERT_EQ(std::fwrite(NewBytes().data(), NewBytes().size(), 1, replacement.Stream()), 1u);
    const HANDLE holder =
        CreateFileA(prepared.target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(replacement.Commit());
    EXPECT_NE(replacement.Error(), 0);
    CloseHandle(holder);
    EXPECT_EQ(Describe(prepared.folder.Path()), std::vector<std::string>{"t.zit old"});
}

// Ctrl-C in the middle of a save: the console control handler deletes the temporary from its own
// thread while the program still writes it, so the save cannot land and nothing is left beside
// the target. The handler's work is done here directly: an event sent to the console would reach
// every program attached to it.
TEST(SaveTest, AStoppedSaveLeavesTheTargetAndNoTemporary)
{
    const Prepared prepared(FILE_ATTRIBUTE_NORMAL);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(prepared.target.c_str()));
    ASSERT_EQ(std::fwrite(NewBytes().data(), NewBytes().size(), 1, replacement.Stream()), 1u);
    file_replacement::RemoveTemporariesInProgress();
    ASSERT_EQ(std::fwrite(NewBytes().data(), NewBytes().size(), 1, replacement.Stream()), 1u);
    EXPECT_FALSE(replacement.Commit());
    EXPECT_EQ(Describe(prepared.folder.Path()), std::vector<std::string>{"t.zit old"});
}

#endif

// Abandoning, by call or by destruction, leaves the target as it was and no temporary.
TEST(SaveTest, AnAbandonedReplacementLeavesNothing)
{
    const Folder folder;
    const std::string target = folder / "t.zit";
    WriteAll(target, oldBytes);
    const std::vector<std::string> before = Describe(folder.Path());
    for (const bool byDestruction : {false, true}) {
        SCOPED_TRACE(byDestruction ? "destroyed" : "abandoned");
        {
            FileReplacement replacement;
            ASSERT_TRUE(replacement.Begin(target.c_str()));
            ASSERT_NE(replacement.Stream(), nullptr);
            std::fputs("partial", replacement.Stream());
            EXPECT_EQ(Describe(folder.Path()).size(), 2u);
            if (!byDestruction) {
                replacement.Abandon();
                EXPECT_EQ(replacement.Stream(), nullptr);
                EXPECT_FALSE(replacement.Commit());
            }
        }
        EXPECT_EQ(Describe(folder.Path()), before);
    }
}

// The reasons a save gives are the system's own words, fit to end a one-line message.
TEST(SaveTest, EveryRefusalHasTheSystemsWords)
{
#ifdef _WIN32
    const int codes[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL,
                         ERROR_SHARING_VIOLATION};
#else
    const int codes[] = {ENOENT, EACCES, EISDIR, EMLINK, ENOTSUP, ELOOP, EFBIG, ENOSPC};
#endif
    for (const int code : codes) {
        const std::string text = SystemErrorText(code);
        SCOPED_TRACE(std::to_string(code) + ": " + text);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.rfind("error ", 0), std::string::npos) << "the system has no words for it";
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    }
}
