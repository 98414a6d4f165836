#pragma once

// A console reporter that also keeps the time per iteration of every run (the
// median of its repetitions, when repeated), in the runs' time unit, for a
// summary table printed after the benchmarks.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> timePerIteration;
    // The user counters of every run (of the median, when repeated).
    std::map<std::string, std::map<std::string, double>> counters;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With repetitions the median stands for the run.
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
            {
                timePerIteration[r.run_name.str()] = r.GetAdjustedRealTime();
                for (const auto& [key, counter] : r.counters)
                    counters[r.run_name.str()][key] = counter.value;
            }
    }

    double get (const std::string& name) const
    {
        const auto it = timePerIteration.find (name);
        return it == timePerIteration.end() ? 0.0 : it->second;
    }

    double counter (const std::string& name, const std::string& key) const
    {
        const auto it = counters.find (name);
        if (it == counters.end()) return 0.0;
        const auto c = it->second.find (key);
        return c == it->second.end() ? 0.0 : c->second;
    }
};

// Runs the registered benchmarks with times in ns, then prints the summary.
inline int runWithSummary (int argc, char** argv, const std::function<void (const SummaryReporter&)>& summary)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv)) return 1;
    benchmark::SetDefaultTimeUnit (benchmark::kNanosecond);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    summary (reporter);
    benchmark::Shutdown();
    return 0;
}
