// What a command that converts many files shows and counts, and the threads it runs them on:
// zit's folder runs and spihost convert of several files alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What the user sees as files are done: a bar redrawn in place on a terminal, one line a file
// elsewhere, nothing with `quiet`. Not locked: the caller holds its run's lock around each call.
class BatchProgress {
public:
    BatchProgress(std::string tool, std::size_t total, bool quiet);

    // One file done; `outcome` says how ("converted", "failed"), `shown` is its name as
    // messages print it (Printable).
    void Done(const std::string& shown, const char* outcome);
    // "TOOL: MESSAGE" on stderr, on a line of its own while a bar is shown.
    void Report(const std::string& message);
    // A line of the command's own output on stdout, on a line of its own while a bar is shown.
    void Print(const std::string& line);
    // Ends the bar's line.
    void Finish() const;

private:
    void ClearBar() const;

    std::string tool;
    std::size_t total;
    std::size_t done = 0;
    bool quiet;
    bool terminal;
    std::chrono::steady_clock::time_point start;
};

struct BatchTally {
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
};

// The threads for `count` files when `requested` were asked for (0: one a core): never more
// than there are files, never none.
std::size_t BatchThreads(std::uint64_t requested, std::size_t count);

// Calls work(i) for every i below `count`, on `threads` threads (this one among them), each
// taking the next index as it becomes free; returns when all are done.
void RunOnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);
