#pragma once
// The usual console table, plus each case's real time per iteration for the ratio lines.
// With repetitions the fastest ("min" aggregate) counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// On a shared machine the fastest repetition is the measure: the "min" aggregate.
inline double Fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

class TimingReporter : public benchmark::ConsoleReporter {
public:
    // Plain text whatever the terminal: colour codes would land in files too, and the last one
    // would begin the first ratio line.
    TimingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "min")
                seconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    const std::map<std::string, double>& Seconds() const { return seconds_; }

    // Prints "<label> ratio_vs_<yardstick>=<ours / theirs>" when both cases ran.
    void PrintRatio(const std::string& label, const std::string& yardstick, const std::string& ours,
                    const std::string& theirs) const
    {
        const auto a = seconds_.find(ours);
        const auto b = seconds_.find(theirs);
        if (a != seconds_.end() && b != seconds_.end() && b->second > 0.0)
            std::printf("%s ratio_vs_%s=%.3f\n", label.c_str(), yardstick.c_str(), a->second / b->second);
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace bench
