// The benchmarks' reporter: its table and the ratio lines after it are plain text, whatever the
// terminal and wherever they are written.
#include "TimingReporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With one iteration the accumulated time is also the time per iteration, so 0.004 is reported as
// 4 ms.
benchmark::BenchmarkReporter::Run RunOf(const std::string& name, double seconds)
{
    benchmark::BenchmarkReporter::Run run;
    run.run_name.function_name = name;
    run.iterations = 1;
    run.real_accumulated_time = seconds;
    run.cpu_accumulated_time = seconds;
    run.time_unit = benchmark::kMillisecond;
    return run;
}

TEST(TimingReporter, WritesTheTableAndTheRatioLinesAsPlainText)
{
    bench::TimingReporter reporter;
    testing::internal::CaptureStdout();
    benchmark::BenchmarkReporter::Context context;
    context.name_field_width = 10;
    reporter.ReportContext(context);
    // The runs come in separate calls, so the reporter has to keep the first until PrintRatio asks
    // for both.
    reporter.ReportRuns({RunOf("BM_Ours", 0.004)});
    reporter.ReportRuns({RunOf("BM_Theirs", 0.002)});
    reporter.PrintRatio("case", "theirs", "BM_Ours", "BM_Theirs");
    const std::string out = testing::internal::GetCapturedStdout();
    // Terminal colour codes begin with the escape character.
    EXPECT_EQ(out.find('\033'), std::string::npos) << out;
    ASSERT_GE(out.size(), 1u);
    // The output ends in a line break at size - 1; searching back from size - 2 skips it and finds
    // the break before the last line. The ratio there is 0.004 / 0.002 = 2.000.
    const std::size_t lastLine = out.rfind('\n', out.size() - 2);
    EXPECT_EQ(out.substr(lastLine + 1), "case ratio_vs_theirs=2.000\n") << out;
}

} // namespace
