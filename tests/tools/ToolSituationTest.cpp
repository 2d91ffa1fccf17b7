// The native tools in the situations users meet: outputs that are inputs, colliding outputs,
// folders, FIFOs and devices, missing and unreadable files, full disks and file-size limits,
// plug-ins that do not load, pictures of no pixels. Each run leaves the folder it works in
// byte for byte as it was, with no temporary behind.
#ifdef SPI_NATIVE_TOOLS

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Holds the result of one tool run: the exit code when the child exited normally, -1 when it ended
// otherwise (such as by a signal), and everything it wrote to stderr.
struct ChildRun {
    int status = -1;
    std::string errors;
};

// The file-size limit becomes both the soft and the hard RLIMIT_FSIZE, so the tool cannot raise
// it. Standard output goes to the named file: /dev/null, unless a case needs /dev/full.
struct ChildSetting {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool unprivileged = false;  // as nobody (65534): root could write anything
    const char* standardOutput = "/dev/null";
};

// Reads a whole file as text; it serves both the stderr capture and the snapshot contents.
std::string ReadText(const std::string& path)
{
    const Bytes bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Runs a tool from beside the test program in `folder`, so that relative names are the user's.
ChildRun RunChild(const std::vector<std::string>& words, const fs::path& folder, const ChildSetting& setting)
{
    // The program path is made absolute from the test's current directory before the child changes
    // folder. The argument list still keeps the bare word, such as "zit", as its first entry.
    const std::string program = (fs::current_path() / words[0]).string();
    const std::string errorPath = FreshTempPath(".err");
    // execv needs mutable char pointers ending in a null. They point into `copies`, which lives
    // until execv replaces the child's image.
    std::vector<char*> arguments;
    std::vector<std::string> copies = words;
    for (std::string& word : copies)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    // In the child, order matters. Standard output and the error file are installed on descriptors
    // 1 and 2 before chdir, and the file-size limit is set while the child is still privileged.
    // Groups are dropped before setgid and setuid, since after setuid to 65534 the group can no
    // longer be changed. Exit codes 120, 121 and 122 mark a failed setup, privilege drop or exec,
    // and none equals the 0, 1 or 2 the cases expect.
    const pid_t child = fork();
    if (child == 0) {
        const int output = open(setting.standardOutput, O_WRONLY);
        const int errors = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const rlimit limit{setting.fileSizeLimit, setting.fileSizeLimit};
        if (output < 0 || errors < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0 || chdir(folder.c_str()) != 0 ||
            setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(120);
        // The drop to nobody happens only when running as root. For any other user, the unreadable
        // file and the read-only folder already deny access, so the same messages are expected.
        if (setting.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(121);
        execv(program.c_str(), arguments.data());
        _exit(122);
    }
    int status = 0;
    // waitpid blocks until this child ends. Only a normal exit yields an exit code; anything else
    // becomes -1.
    waitpid(child, &status, 0);
    ChildRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // stderr is read, then its temporary file is removed, so no capture file outlives the run.
    run.errors = ReadText(errorPath);
    fs::remove(errorPath);
    return run;
}

// Every entry under a folder, with the bytes of each regular file.
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    // Keys are paths relative to the folder. Each value is the file type number and, for a regular
    // file with the owner-read bit, a colon followed by its bytes. symlink_status records links as
    // links without following them, and iteration errors end the walk instead of throwing. No
    // other permission bits and no times are compared.
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error); entry != fs::recursive_directory_iterator();
         entry.increment(error)) {
        const fs::file_status status = fs::symlink_status(entry->path());
        std::string contents = std::to_string(static_cast<int>(status.type()));
        if (fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_read) != fs::perms::none)
            contents.append(":").append(ReadText(entry->path().string()));
        entries[entry->path().lexically_relative(folder).string()] = contents;
    }
    return entries;
}

// The folder every situation runs in, removed when the test ends.
class Workspace {
public:
    // Builds the fixture under a fresh temporary folder: inputs and copies of them, stale outputs
    // holding "old output", links of each kind, a FIFO, a read-only folder and an unreadable file.
    Workspace() : folder(FreshTempPath(""))
    {
        const std::string samples = std::string(SPI_SOURCE_DIR) + "/samples/";
        fs::create_directories(folder / "d1");
        fs::create_directories(folder / "d2");
        fs::create_directories(folder / "folder");
        fs::create_directories(folder / "locked");
        fs::permissions(folder, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
        const Bytes texture = ReadAll(samples + "tile-argb4444.zit");
        WriteAll(Path("t.zit"), texture);
        WriteAll(Path("d1/same.zit"), texture);
        WriteAll(Path("d2/same.zit"), texture);
        WriteAll(Path("a.zit"), texture);
        WriteAll(Path("b.zit"), texture);
        WriteAll(Path("secret.zit"), texture);
        // With no permission bits, only root can open secret.zit, which is why the cases that read
        // it run as nobody.
        fs::permissions(Path("secret.zit"), fs::perms::none);
        WriteAll(Path("p.png"), ReadAll(samples + "src/tile.png"));
        // Stale files sit at names the tools would write, so an overwrite would change their bytes
        // and show in the snapshot.
        const Bytes old = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't'};
        for (const char* name : {"t.zit.bmp", "t.zit.png", "old.png", "old.zit", "locked/old.png"})
            WriteAll(Path(name), old);
        // locked/ keeps read and search but no write for anyone, so nobody cannot create or
        // replace files in it. The destructor gives the owner write back first, because remove_all
        // must delete locked/old.png.
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        // The header alone, announcing 0 x 0 pixels.
        Bytes empty(texture.begin(), texture.begin() + 16);
        // Bytes 8 to 11 hold the width and height as two 16-bit values, as the last test reads
        // them. Zeroing them announces 0 x 0 while the rest of the 16-byte header stays as the
        // sample had it.
        std::fill(empty.begin() + 8, empty.begin() + 12, 0);
        WriteAll(Path("empty.zit"), empty);
        // Holds 256 bytes of 'x', which are no ELF library, for the case where loading fails.
        WriteAll(Path("not.spi"), Bytes(256, 'x'));
        // link.zit resolves to t.zit and hard.zit is the same inode, so writing to either would
        // reach the input. loop points at itself, so opening it fails with too many levels of
        // symbolic links.
        fs::create_symlink("t.zit", folder / "link.zit");
        fs::create_hard_link(folder / "t.zit", folder / "hard.zit");
        fs::create_symlink("loop", folder / "loop");
        // Both outputs lead to one file that does not exist yet.
        fs::create_symlink("T.bmp", folder / "a.zit.bmp");
        fs::create_symlink("T.bmp", folder / "b.zit.bmp");
        // Opening the FIFO for reading would wait for a writer, so a tool that opened it would
        // hang instead of failing.
        mkfifo(Path("fifo").c_str(), 0644);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    ~Workspace()
    {
        fs::permissions(folder / "locked", fs::perms::owner_all);
        fs::remove_all(folder);
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    const fs::path folder;
};

// In the table below, status 2 marks the refused runs and the malformed level, and 1 marks the
// failures.
struct Situation {
    const char* name;
    std::vector<std::string> words;
    ChildSetting setting;
    int status;
    std::string message;  // part of what goes to stderr
};

// The plug-in path is absolute, so it still resolves after the child's chdir. substr(9) removes
// the nine characters of "--plugin=" for the case that names the plug-in bare.
const std::string kobran = "--plugin=" + (fs::current_path() / "KOBRAN.spi").string();

TEST(ToolSituationTest, EachIsRefusedOrFailsWithItsReasonAndWritesNothing)
{
    // One workspace serves every situation. Each is checked against a snapshot taken just before
    // it, so a stray write shows up in the case that made it.
    const Workspace space;
    ChildSetting limited;
    limited.fileSizeLimit = 100;  // smaller than any output: the write fails half-way
    ChildSetting nobody;
    nobody.unprivileged = true;
    ChildSetting fullOutput;
    // Every write to /dev/full fails with ENOSPC, which is how the full-disk cases make writing to
    // standard output fail.
    fullOutput.standardOutput = "/dev/full";
    // 300 characters pass the 255-byte name limit of common Linux file systems, giving
    // ENAMETOOLONG.
    const std::string longName(300, 'a');
    const Situation situations[] = {
        {"import onto its input",
         {"zit", "import", "p.png", "p.png", "--format", "rgb565"},
         {},
         2,
         "p.png would be written to p.png, which is the input p.png (the same file): refusing to overwrite an input"},
        {"export onto its input", {"zit", "export", "t.zit", "t.zit"}, {}, 2, "which is the input t.zit"},
        {"export onto its input through a symlink",
         {"zit", "export", "t.zit", "link.zit"},
         {},
         2,
         "which is the input t.zit"},
        {"export onto its input through a hard link",
         {"zit", "export", "t.zit", "hard.zit"},
         {},
         2,
         "which is the input t.zit"},
        {"spihost's output is another input",
         {"spihost", "convert", kobran, "t.zit", "t.zit.bmp"},
         {},
         2,
         "t.zit would be written to t.zit.bmp, which is the input t.zit.bmp"},
        {"two inputs, one output",
         {"spihost", "convert", kobran, "d1/same.zit", "d2/same.zit", "-o", "out"},
         {},
         2,
         "d1/same.zit and d2/same.zit would both be written to out/same.zit.bmp"},
        {"two outputs through dangling links to one file",
         {"spihost", "convert", kobran, "a.zit", "b.zit"},
         {},
         2,
         "a.zit and b.zit would both be written to b.zit.bmp"},
        {"info of a FIFO", {"zit", "info", "fifo"}, {}, 1, "fifo is a FIFO, not a file that can be read"},
        {"spihost of a FIFO", {"spihost", "convert", kobran, "fifo"}, {}, 1, "fifo is a FIFO"},
        {"info of a folder", {"zit", "info", "folder"}, {}, 1, "folder is a folder, not a file"},
        {"info of a device", {"zit", "info", "/dev/zero"}, {}, 1, "/dev/zero is a device"},
        {"info of a PNG", {"zit", "info", "p.png"}, {}, 1, "p.png is not a ZIT texture: it does not begin with \"ZT\""},
        {"info of a missing file", {"zit", "info", "missing.zit"}, {}, 1, "missing.zit: No such file or directory"},
        {"spihost of a missing file",
         {"spihost", "convert", kobran, "missing.zit"},
         {},
         1,
         "missing.zit: No such file or directory"},
        {"a name holding an escape sequence",
         {"zit", "info", "\x1b]0;owned\x07.zit"},
         {},
         1,
         "\\x1b]0;owned\\x07.zit: No such file or directory"},
        {"spihost of a name holding an escape sequence and a line break",
         {"spihost", "convert", kobran, "\x1b[2J\n.zit"},
         {},
         1,
         "\\x1b[2J\\n.zit: No such file or directory"},
        {"an output name holding a C1 control",
         {"zit", "export", "t.zit",
          "locked/\xc2\x9b"
          "31m.png"},
         nobody,
         1,
         "cannot write locked/\\u009b31m.png: Permission denied"},
        {"a symlink loop", {"zit", "info", "loop"}, {}, 1, "loop: Too many levels of symbolic links"},
        {"a name too long", {"zit", "info", longName}, {}, 1, ": File name too long"},
        {"an unreadable texture", {"zit", "info", "secret.zit"}, nobody, 1, "secret.zit: Permission denied"},
        {"spihost of an unreadable texture",
         {"spihost", "convert", kobran, "secret.zit"},
         nobody,
         1,
         "secret.zit: Permission denied"},
        {"export into a read-only folder",
         {"zit", "export", "t.zit", "locked/old.png"},
         nobody,
         1,
         "cannot write locked/old.png: Permission denied"},
        {"import into a read-only folder",
         {"zit", "import", "p.png", "locked/old.zit", "--format", "rgb565"},
         nobody,
         1,
         "cannot write locked/old.zit: Permission denied"},
        {"BMP past the file-size limit",
         {"spihost", "convert", kobran, "t.zit"},
         limited,
         1,
         "cannot write t.zit.bmp: File too large"},
        {"PNG past the file-size limit",
         {"spihost", "convert", kobran, "t.zit", "--format", "png"},
         limited,
         1,
         "cannot write t.zit.png: File too large"},
        {"export past the file-size limit",
         {"zit", "export", "t.zit", "old.png"},
         limited,
         1,
         "cannot write old.png: File too large"},
        {"import past the file-size limit",
         {"zit", "import", "p.png", "old.zit", "--format", "argb8888"},
         limited,
         1,
         "cannot write old.zit: File too large"},
        {"info to a full disk",
         {"zit", "info", "t.zit"},
         fullOutput,
         1,
         "cannot write to the standard output: No space left on device"},
        {"spihost info to a full disk",
         {"spihost", "info", kobran.substr(9)},
         fullOutput,
         1,
         "cannot write to the standard output: No space left on device"},
        {"a plug-in that is no library",
         {"spihost", "info", "not.spi"},
         {},
         1,
         "cannot load not.spi: ./not.spi: invalid ELF header"},
        {"a BMP of no pixels",
         {"spihost", "convert", kobran, "empty.zit"},
         {},
         1,
         "empty.zit: the picture has no pixels (0 x 0): nothing to write"},
        {"a PNG of no pixels",
         {"spihost", "convert", kobran, "empty.zit", "--format", "png"},
         {},
         1,
         "empty.zit: the picture has no pixels (0 x 0): nothing to write"},
        {"an octal-looking level", {"zit", "export", "t.zit", "old.png", "--level", "010"}, {}, 1, "has no level 10"},
        {"a hexadecimal level",
         {"zit", "export", "t.zit", "old.png", "--level", "0x1"},
         {},
         2,
         "--level: needs a decimal number"},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.name);
        const std::map<std::string, std::string> before = Snapshot(space.folder);
        const ChildRun run = RunChild(situation.words, space.folder, situation.setting);
        EXPECT_EQ(run.status, situation.status) << run.errors;
        // Only a part of stderr has to match, and on failure the whole stderr is printed.
        EXPECT_NE(run.errors.find(situation.message), std::string::npos) << run.errors;
        // Whatever the names, no escape sequence reaches the terminal.
        EXPECT_EQ(run.errors.find_first_of("\x1b\x07"), std::string::npos) << run.errors;
        EXPECT_EQ(Snapshot(space.folder), before);
    }
}

// In a sticky folder anyone may write, a link another user planted, as the output or as a folder
// on its way, is not followed onto the user's file, as the kernel's protected_symlinks rule would
// refuse a shell's redirect. Only root can give a link to another user.
TEST(ToolSituationTest, AStrangersLinkInASharedFolderIsNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a link another user owns";
    struct PlantedLink {
        const char* name;
        const char* link;  // in shared/
        const char* linkText;
        const char* output;
    };
    // The first link points straight at notes.txt. The second points at the workspace itself, so
    // shared/out/notes.txt would reach notes.txt through a linked folder.
    const PlantedLink cases[] = {
        {"a link to the user's file", "out.png", "../notes.txt", "shared/out.png"},
        {"a link to the user's folder, in the middle of the path", "out", "..", "shared/out/notes.txt"},
    };
    for (const PlantedLink& c : cases) {
        SCOPED_TRACE(c.name);
        const Workspace space;
        WriteAll(space.Path("notes.txt"), {'n', 'o', 't', 'e', 's'});
        fs::create_directory(space.folder / "shared");
        // shared/ is world-writable with the sticky bit, which is the kind of folder the kernel's
        // rule covers.
        fs::permissions(space.folder / "shared", fs::perms::all | fs::perms::sticky_bit);
        fs::create_symlink(c.linkText, space.folder / "shared" / c.link);
        // lchown changes the link itself, not its target. The link is then owned by 65534, while
        // the folder and the running tool belong to root.
        ASSERT_EQ(lchown((space.folder / "shared" / c.link).c_str(), 65534, 65534), 0);
        const std::map<std::string, std::string> before = Snapshot(space.folder);
        // Runs as root with default settings. Permission denied is expected, with the workspace
        // unchanged and notes.txt still holding "notes".
        const ChildRun run = RunChild({"zit", "export", "t.zit", c.output}, space.folder, {});
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_NE(run.errors.find(std::string("cannot write ") + c.output + ": Permission denied"), std::string::npos)
            << run.errors;
        EXPECT_EQ(Snapshot(space.folder), before);
    }
}

// A name that starts with "-" is given after "--"; numbers with leading zeros are decimal.
TEST(ToolSituationTest, DashDashAndDecimalNumbers)
{
    const Workspace space;
    fs::copy_file(space.Path("p.png"), space.Path("-p.png"));
    // "--" ends the options, so "-p.png" is the input and "-t.zit" the output. --size 0100x0010
    // and --extra 010 must be read as 100, 10 and 10, not as octal 64, 8 and 8.
    const ChildRun imported = RunChild(
        {"zit", "import", "--format", "argb8888", "--size", "0100x0010", "--extra", "010", "--", "-p.png", "-t.zit"},
        space.folder, {});
    ASSERT_EQ(imported.status, 0) << imported.errors;
    const Bytes texture = ReadAll(space.Path("-t.zit"));
    ASSERT_GE(texture.size(), 16u);
    // The header holds the width and height as little-endian 16-bit values at bytes 8 and 10, and
    // the --extra value as a 32-bit value at byte 12.
    EXPECT_EQ(LoadU16Le(texture.data() + 8), 100);
    EXPECT_EQ(LoadU16Le(texture.data() + 10), 10);
    EXPECT_EQ(LoadU32Le(texture.data() + 12), 10u);
}

}  // namespace

#endif
