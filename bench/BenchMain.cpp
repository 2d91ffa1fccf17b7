// Runs the benchmarks, then prints each plug-in's time against its baselines, from the
// medians over the repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Comparison {
    std::string measured;  // name prefix of our benchmark
    std::string baseline;  // name prefix of the baseline it is held against
};

const Comparison comparisons[] = {
    {"KOBRAN/GetPicture/", "KOBRAN/StraightLoop/"},
    {"DESMOL/GetPicture/", "DESMOL/StraightLoop/"},
    {"DESMOL/GetPicture/", "DESMOL/stb_image/"},
};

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
                    std::printf("\n%-44s %-28s %10s\n", "measured", "baseline", "time ratio");
                    header = true;
                }
                std::printf("%-44s %-28s %10.2f\n", name.c_str(), (comparison.baseline + file).c_str(),
                            time / baseline->second);
            }
        }
    }

private:
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianRecorder reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
