/*
 * Shows the progress of a run over many files and shares its indexes out over threads.
 * BatchProgress keeps a count and a start time, and Done advances the count and redraws. Report
 * and Print clear the bar first, so a message starts at column 0; the bar comes back with the next
 * Done. Finish ends the bar's line.
 */
#include "tools/common/BatchRun.h"

#include "platform/StandardStreams.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

BatchProgress::BatchProgress(std::string tool, std::size_t total, bool quiet)
    : tool(std::move(tool)), total(total), quiet(quiet), terminal(IsTerminal(stdout)),
      start(std::chrono::steady_clock::now())
{
}

void BatchProgress::Done(const std::string& shown, const char* outcome)
{
    ++done;
    if (quiet)
        return;
    if (!terminal) {
        std::printf("[%zu/%zu] %s %s\n", done, total, outcome, shown.c_str());
        return;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Average seconds a file times the files left: 10 s for 4 of 10 gives 15, shown "0:15".
    const int left = static_cast<int>(elapsed / static_cast<double>(done) * static_cast<double>(total - done));
    constexpr std::size_t BarWidth = 24;
    // Cells in proportion: 5 of 12 files fill 10 of 24. `total` must not be zero.
    const std::size_t filled = done * BarWidth / total;
    std::printf("\r[%s%s] %zu/%zu %d:%02d left  %s\033[K", std::string(filled, '#').c_str(),
                std::string(BarWidth - filled, '.').c_str(), done, total, left / 60, left % 60, shown.c_str());
    std::fflush(stdout);
}

void BatchProgress::ClearBar() const
{
    // done > 0 only once Done has drawn a bar.
    if (terminal && !quiet && done > 0) {
        std::printf("\r\033[K");
        std::fflush(stdout);
    }
}

void BatchProgress::Report(const std::string& message)
{
    ClearBar();
    std::fprintf(stderr, "%s: %s\n", tool.c_str(), message.c_str());
}

void BatchProgress::Print(const std::string& line)
{
    ClearBar();
    std::printf("%s\n", line.c_str());
}

void BatchProgress::Finish() const
{
    if (terminal && !quiet && done > 0)
        std::printf("\n");
}

std::size_t BatchThreads(std::uint64_t requested, std::size_t count)
{
    // hardware_concurrency may report 0, hence at least 1.
    const std::uint64_t threads = requested != 0 ? requested : std::max(1U, std::thread::hardware_concurrency());
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, count)));
}

void RunOnThreads(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    const auto worker = [&]() {
        // Each next++ hands out an index once, so no two threads run the same i. `work` must bear
        // concurrent calls.
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i)
        workers.emplace_back(worker);
    // This thread works too, so only threads - 1 are started. Joining before return keeps `next`
    // and `work` alive for them.
    worker();
    for (std::thread& thread : workers)
        thread.join();
}
