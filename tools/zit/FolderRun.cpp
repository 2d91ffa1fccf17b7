#include "tools/zit/FolderRun.h"

#include "tools/common/ToolSupport.h"
#include "tools/zit/ZitCommands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct FolderJob {
    fs::path source;
    fs::path output;
    std::string shown;    // the source's path under SRC_DIR, as messages print it (Printable)
    std::string refusal;  // set when the job must fail without being run
};

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// The files to convert, in the order of their paths, each with its output; a second source
// for one output (a.png and a.tga both making a.zit) is refused rather than left to a race.
bool GatherJobs(const FolderOptions& folder, const std::vector<std::string>& extensions,
                const std::string& outputExtension, std::vector<FolderJob>& jobs, std::string& error)
{
    std::error_code failure;
    if (!fs::is_directory(folder.source, failure)) {
        error = folder.source + " is not a folder";
        return false;
    }
    fs::recursive_directory_iterator walk(folder.source, fs::directory_options::skip_permission_denied, failure);
    for (const fs::recursive_directory_iterator end; !failure && walk != end; walk.increment(failure)) {
        const fs::path& path = walk->path();
        const std::string extension = LowerCase(path.extension().string());
        if (!walk->is_regular_file(failure) ||
            std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            continue;
        const fs::path relative = path.lexically_relative(folder.source);
        FolderJob job{path, fs::path(folder.output) / relative, Printable(relative.string()), {}};
        job.output.replace_extension(outputExtension);
        jobs.push_back(std::move(job));
    }
    if (failure) {
        error = "cannot read the folder " + folder.source + ": " + failure.message();
        return false;
    }
    std::sort(jobs.begin(), jobs.end(), [](const FolderJob& a, const FolderJob& b) { return a.source < b.source; });
    std::map<std::string, std::string> claimed;
    for (FolderJob& job : jobs) {
        const auto [first, added] = claimed.emplace(job.output.string(), job.shown);
        if (!added)
            job.refusal = "would be written to " + Printable(job.output.string()) + " as " + first->second + " is";
    }
    return true;
}

// Whether the output exists and was written after the source last changed.
bool UpToDate(const FolderJob& job)
{
    std::error_code failure;
    const fs::file_time_type output = fs::last_write_time(job.output, failure);
    if (failure)
        return false;
    const fs::file_time_type source = fs::last_write_time(job.source, failure);
    return !failure && output > source;
}

// What the user sees as files are done: a bar redrawn in place on a terminal, one line a file
// elsewhere, nothing with --quiet. Called under the run's lock.
class Progress {
public:
    Progress(std::size_t total, bool quiet)
        : total(total), quiet(quiet), terminal(isatty(STDOUT_FILENO) != 0), start(std::chrono::steady_clock::now())
    {
    }

    void Done(const FolderJob& job, const char* outcome)
    {
        ++done;
        if (quiet)
            return;
        if (!terminal) {
            std::printf("[%zu/%zu] %s %s\n", done, total, outcome, job.shown.c_str());
            return;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int left = static_cast<int>(elapsed / static_cast<double>(done) * static_cast<double>(total - done));
        constexpr std::size_t BarWidth = 24;
        const std::size_t filled = done * BarWidth / total;
        std::printf("\r[%s%s] %zu/%zu %d:%02d left  %s\033[K", std::string(filled, '#').c_str(),
                    std::string(BarWidth - filled, '.').c_str(), done, total, left / 60, left % 60, job.shown.c_str());
        std::fflush(stdout);
    }

    // A message on stderr, on a line of its own while a bar is shown.
    void Report(const std::string& message)
    {
        if (terminal && !quiet && done > 0) {
            std::printf("\r\033[K");
            std::fflush(stdout);
        }
        std::fprintf(stderr, "zit: %s\n", message.c_str());
    }

    void Finish() const
    {
        if (terminal && !quiet && done > 0)
            std::printf("\n");
    }

private:
    std::size_t total;
    std::size_t done = 0;
    bool quiet;
    bool terminal;
    std::chrono::steady_clock::time_point start;
};

struct Tally {
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
};

// One job, its outcome counted and shown under `lock`.
void RunJob(const FolderJob& job, const FolderOptions& folder, const ConvertFile& convert, std::mutex& lock,
            Tally& tally, Progress& progress)
{
    std::string failure = job.refusal.empty() ? std::string() : job.shown + " " + job.refusal;
    bool skipped = false;
    if (failure.empty()) {
        skipped = !folder.force && UpToDate(job);
        std::error_code ignored;
        if (!skipped)
            fs::create_directories(job.output.parent_path(), ignored);
        if (!skipped) {
            FailureCapture capture;
            if (convert(job.source.string(), job.output.string()) != ExitSuccess)
                failure = capture.Messages().empty() ? job.shown + ": not converted" : capture.Messages();
        }
    }
    const std::lock_guard<std::mutex> held(lock);
    if (!failure.empty()) {
        ++tally.failed;
        progress.Report(failure);
    } else if (skipped) {
        ++tally.skipped;
    } else {
        ++tally.converted;
    }
    progress.Done(job, !failure.empty() ? "failed" : skipped ? "up to date" : "converted");
}

}  // namespace

int RunFolder(const FolderOptions& folder, const std::vector<std::string>& extensions,
              const std::string& outputExtension, const ConvertFile& convert)
{
    std::vector<FolderJob> jobs;
    std::string error;
    if (!GatherJobs(folder, extensions, outputExtension, jobs, error))
        return Fail(error);
    std::size_t threads = folder.jobs != 0 ? folder.jobs : std::max(1U, std::thread::hardware_concurrency());
    threads = std::max<std::size_t>(1, std::min(threads, jobs.size()));

    std::mutex lock;
    Tally tally;
    Progress progress(jobs.size(), folder.quiet);
    std::atomic<std::size_t> next{0};
    const auto work = [&]() {
        for (std::size_t i = next++; i < jobs.size(); i = next++)
            RunJob(jobs[i], folder, convert, lock, tally, progress);
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    progress.Finish();

    if (!folder.quiet) {
        std::printf("%zu converted, %zu skipped as up to date, %zu failed", tally.converted, tally.skipped,
                    tally.failed);
        if (tally.converted == 0 && tally.failed == 0)
            std::printf(": nothing to convert, every output is newer than its source");
        std::printf("\n");
    }
    return tally.failed == 0 ? ExitSuccess : ExitFailure;
}
