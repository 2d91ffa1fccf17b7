// Runs the benchmarks, then prints each plug-in's time against its baselines, from the
// medians over the repetitions.
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Comparison {
    std::string measured;  // name prefix of our benchmark
    std::string baseline;  // name prefix of the baseline it is held against
    double target;         // the largest time ratio that meets the target; 0: none
};

// Time ratios: 1.25 is "no slower than 1.25 x", 0.5 is "twice the throughput".
const Comparison comparisons[] = {
    {"KOBRAN/GetPicture/", "KOBRAN/StraightLoop/", 1.25},
    {"DESMOL/GetPicture/", "DESMOL/StraightLoop/", 0},
    {"DESMOL/GetPicture/", "DESMOL/stb_image/", 1 / 2.0},
};

// Files whose target differs from their comparison's: the flat picture is stb's fastest case.
const std::map<std::string, double> fileTargets = {
    {"DESMOL/GetPicture/ DESMOL/stb_image/rle-flat-RGBA", 1 / 1.5},
};

// "DESMOL/GetPicture/raw-RGB/real_time" without the suffix Google Benchmark adds.
std::string Plain(const std::string& name)
{
    const std::string suffix = "/real_time";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
               ? name.substr(0, name.size() - suffix.size())
               : name;
}

class MedianRecorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                medians.emplace(run.run_name.str(), run.GetAdjustedRealTime());
        }
    }

    void PrintRatios() const
    {
        bool header = false;
        for (const Comparison& comparison : comparisons) {
            for (const auto& [name, time] : medians) {
                if (name.rfind(comparison.measured, 0) != 0)
                    continue;
                const std::string file = name.substr(comparison.measured.size());
                const auto baseline = medians.find(comparison.baseline + file);
                if (baseline == medians.end())
                    continue;
                if (!header) {
                    std::printf("\n%-36s %-34s %10s %10s\n", "measured", "baseline", "time ratio", "target");
                    header = true;
                }
                const double ratio = time / baseline->second;
                const auto special = fileTargets.find(comparison.measured + " " + Plain(comparison.baseline + file));
                const double target = special != fileTargets.end() ? special->second : comparison.target;
                std::printf("%-36s %-34s %10.2f", Plain(name).c_str(), Plain(comparison.baseline + file).c_str(),
                            ratio);
                if (target > 0)
                    std::printf(" %7s%.2f %s", "<= ", target, ratio <= target ? "met" : "MISSED");
                std::printf("\n");
            }
        }
    }

private:
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == PeakMemoryOption)
        return PrintPeakOfGetPicture(argv[2], argv[3]);
    if (argc == 2 && std::string(argv[1]) == InstructionsOption)
        return CountKobranInstructions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
