/*
 * Converts every file under the source folder whose extension is in `extensions` into an output
 * under the output folder, keeping its path below the source folder and taking `outputExtension`.
 * GatherJobs walks and sorts the files and marks any second source for one output as refused.
 * RunFolder then runs RunJob over the jobs on several threads. Each job skips an output newer than
 * its source unless forced, calls the caller's ConvertFile, and counts its outcome under one mutex
 * shared with the progress display. The exit status is failure when any job failed.
 */
#include "tools/zit/FolderRun.h"

#include "tools/common/BatchRun.h"
#include "tools/common/ToolSupport.h"
#include "tools/zit/ZitCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

struct FolderJob {
    fs::path source;
    fs::path output;
    std::string shown;    // the source's path under SRC_DIR, as messages print it (Printable)
    // A non-empty refusal makes RunJob count the job as failed without reading or writing any
    // file.
    std::string refusal;  // set when the job must fail without being run
};

std::string LowerCase(std::string text)
{
    // Only ASCII A to Z are lowered, so ".PNG" and ".Png" both become ".png"; other bytes are
    // unchanged.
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
    // Unreadable subfolders are skipped; any other error sets `failure`, which ends the loop and
    // is reported below.
    fs::recursive_directory_iterator walk(folder.source, fs::directory_options::skip_permission_denied, failure);
    for (const fs::recursive_directory_iterator end; !failure && walk != end; walk.increment(failure)) {
        const fs::path& path = walk->path();
        const std::string extension = LowerCase(path.extension().string());
        if (!walk->is_regular_file(failure) ||
            std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
            continue;
        // For source "src" and file "src/a/b.PNG", relative is "a/b.PNG"; with ".zit" the output
        // becomes OUT/a/b.zit.
        const fs::path relative = path.lexically_relative(folder.source);
        FolderJob job{path, fs::path(folder.output) / relative, Printable(relative.string()), {}};
        job.output.replace_extension(outputExtension);
        jobs.push_back(std::move(job));
    }
    if (failure) {
        error = "cannot read the folder " + folder.source + ": " + failure.message();
        return false;
    }
    // Sorting by source fixes which job claims an output first: a.png sorts before a.tga, so a.tga
    // is the one refused.
    std::sort(jobs.begin(), jobs.end(), [](const FolderJob& a, const FolderJob& b) { return a.source < b.source; });
    std::map<std::string, std::string> claimed;
    for (FolderJob& job : jobs) {
        // emplace keeps the first claimant, whose shown path the refusal names.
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
    // A missing output gives an error, so the file is converted; equal times also convert, since
    // the test is strict.
    const fs::file_time_type output = fs::last_write_time(job.output, failure);
    if (failure)
        return false;
    const fs::file_time_type source = fs::last_write_time(job.source, failure);
    return !failure && output > source;
}

// One job, its outcome counted and shown under `lock`.
void RunJob(const FolderJob& job, const FolderOptions& folder, const ConvertFile& convert, std::mutex& lock,
            BatchTally& tally, BatchProgress& progress)
{
    std::string failure = job.refusal.empty() ? std::string() : job.shown + " " + job.refusal;
    bool skipped = false;
    if (failure.empty()) {
        skipped = !folder.force && UpToDate(job);
        std::error_code ignored;
        // A folder that cannot be made is not reported here; the conversion then fails to write
        // its output and reports that.
        if (!skipped)
            fs::create_directories(job.output.parent_path(), ignored);
        if (!skipped) {
            FailureCapture capture;
            // The messages the capture collected during the call become the failure text; with
            // none, a generic line stands in.
            if (convert(job.source.string(), job.output.string()) != ExitSuccess)
                failure = capture.Messages().empty() ? job.shown + ": not converted" : capture.Messages();
        }
    }
    // The lock covers only counting and display, so conversions themselves run at once on the
    // threads.
    const std::lock_guard<std::mutex> held(lock);
    if (!failure.empty()) {
        ++tally.failed;
        progress.Report(failure);
    } else if (skipped) {
        ++tally.skipped;
    } else {
        ++tally.converted;
    }
    progress.Done(job.shown, !failure.empty() ? "failed" : skipped ? "up to date" : "converted");
}

}  // namespace

int RunFolder(const FolderOptions& folder, const std::vector<std::string>& extensions,
              const std::string& outputExtension, const ConvertFile& convert)
{
    std::vector<FolderJob> jobs;
    std::string error;
    if (!GatherJobs(folder, extensions, outputExtension, jobs, error))
        return Fail(error);
    std::mutex lock;
    BatchTally tally;
    BatchProgress progress("zit", jobs.size(), folder.quiet);
    RunOnThreads(jobs.size(), BatchThreads(folder.jobs, jobs.size()),
                 [&](std::size_t i) { RunJob(jobs[i], folder, convert, lock, tally, progress); });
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
