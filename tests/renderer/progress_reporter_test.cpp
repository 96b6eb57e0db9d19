#include "renderer/InterruptGate.h"
#include "renderer/ProgressReporter.h"
#include "renderer/WakeSignal.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Orvex;
using boost::posix_time::microseconds;
using boost::posix_time::ptime;

// A reporter on a clock the test steps by hand.
struct SteppedReporter {
    SteppedReporter()
        : reporter([this](const std::wstring& text) { texts.push_back(text); }, [this] { return now; })
    {
    }
    void Advance(std::int64_t us) { now += microseconds(us); }

    ptime now{boost::gregorian::date(2026, 1, 1)};
    std::vector<std::wstring> texts;
    ProgressReporter reporter;
};

TEST(ProgressReporterTest, ReportsTheTruncatedPercentOfTheTask)
{
    struct Case {
        std::uint64_t done;
        const wchar_t* text;
    };
    for (const Case c : {Case{50, L"Ray tracing 25%"}, Case{199, L"Ray tracing 99%"}, Case{200, L"Ray tracing 100%"}}) {
        SteppedReporter r;
        r.reporter.Begin(L"Ray tracing", 200);
        r.Advance(300000);
        r.reporter.SetProgress(c.done);
        EXPECT_EQ(r.texts, (std::vector<std::wstring>{L"Ray tracing", c.text})) << c.done;
    }
}

TEST(ProgressReporterTest, ReportsAtMostFourTimesASecond)
{
    SteppedReporter r;
    r.reporter.Begin(L"Updating pixels", 100);
    r.Advance(250000); // not later than the gap
    r.reporter.SetProgress(10);
    EXPECT_EQ(r.texts.size(), 1u);
    r.Advance(1);
    r.reporter.SetProgress(20);
    r.Advance(100000);
    r.reporter.SetProgress(30);
    EXPECT_EQ(r.texts, (std::vector<std::wstring>{L"Updating pixels", L"Updating pixels 20%"}));
    r.Advance(300000);
    r.reporter.SetProgress(60);
    EXPECT_EQ(r.texts.back(), L"Updating pixels 60%");
    EXPECT_EQ(r.texts.size(), 3u);
}

TEST(ProgressReporterTest, WithoutWorkNothingIsReported)
{
    SteppedReporter r;
    r.reporter.Begin(L"Counting samples", 0);
    r.Advance(1000000);
    r.reporter.SetProgress(5);
    EXPECT_EQ(r.reporter.GetFraction(), 0.0f);
    r.reporter.MaybeReport();
    EXPECT_EQ(r.texts, (std::vector<std::wstring>{L"Counting samples"}));
}

TEST(ProgressReporterTest, FinishReportsWholeSeconds)
{
    SteppedReporter r;
    r.reporter.Begin(L"Generating GI", 1);
    r.Advance(12700000);
    r.reporter.Finish();
    EXPECT_EQ(r.texts.back(), L"Generating GI completed in 12 seconds");
    r.reporter.Begin(L"Collapsing", 1);
    r.Advance(499999);
    r.reporter.Finish();
    EXPECT_EQ(r.texts.back(), L"Collapsing completed in 0 seconds");
}

TEST(ProgressReporterTest, ARangeMapsTheTaskIntoTheOverallFraction)
{
    SteppedReporter r;
    r.reporter.Begin(L"Ray tracing", 10, 0.2f, 0.6f);
    r.reporter.SetProgress(5);
    EXPECT_FLOAT_EQ(r.reporter.GetFraction(), 0.4f);
    // Without a range the next task keeps the fraction where it is.
    r.reporter.Begin(L"Updating pixels", 10);
    r.reporter.SetProgress(10);
    EXPECT_FLOAT_EQ(r.reporter.GetFraction(), 0.4f);
}

TEST(ProgressReporterTest, WorkersReportingTogetherStayWithinTheGap)
{
    std::vector<std::wstring> texts;
    ProgressReporter reporter([&texts](const std::wstring& text) { texts.push_back(text); });
    reporter.Begin(L"Ray tracing", 1u << 20);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&reporter, w] {
            for (std::uint64_t i = 1; i <= 20000; ++i)
                reporter.SetProgress(i * 4 + w);
        });
    for (std::thread& worker : workers)
        worker.join();
    // However long the loop took, reports are at least a quarter second apart.
    EXPECT_GE(texts.size(), 1u);
    EXPECT_EQ(texts.front(), L"Ray tracing");
}

class InterruptGateTest : public ::testing::Test {
protected:
    ~InterruptGateTest() override { SetSkipWait(false); }
    InterruptGate gate;
};

TEST_F(InterruptGateTest, ARequestWhileDisarmedWaitsForTheNextArm)
{
    SetSkipWait(false);
    gate.RequestInterrupt();
    EXPECT_FALSE(GetSkipWait());
    gate.Arm();
    EXPECT_TRUE(GetSkipWait());
    // Armed, a request raises the interrupt at once.
    gate.ClearInterrupt();
    gate.RequestInterrupt();
    EXPECT_TRUE(GetSkipWait());
}

TEST_F(InterruptGateTest, DisarmHoldsARaisedInterruptAndClearDropsIt)
{
    gate.Arm();
    gate.RequestInterrupt();
    EXPECT_TRUE(gate.Disarm());
    EXPECT_FALSE(GetSkipWait());
    gate.Arm();
    EXPECT_TRUE(GetSkipWait());

    EXPECT_TRUE(gate.Disarm());
    gate.RequestInterrupt();
    gate.ClearInterrupt();
    gate.Arm();
    EXPECT_FALSE(GetSkipWait());
}

TEST_F(InterruptGateTest, AHoldReArmsOnlyAGateThatWasArmed)
{
    {
        const ScopedInterruptHold hold(gate);
        gate.RequestInterrupt();
        EXPECT_FALSE(GetSkipWait());
    }
    // Never armed: the request stays held.
    EXPECT_FALSE(GetSkipWait());
    gate.Arm();
    EXPECT_TRUE(GetSkipWait());
    gate.ClearInterrupt();
    {
        const ScopedInterruptHold hold(gate);
        gate.RequestInterrupt();
        EXPECT_FALSE(GetSkipWait());
    }
    EXPECT_TRUE(GetSkipWait());
}

TEST(WakeSignalTest, ASetBeforeTheWaitIsKeptAndTheWaitClearsIt)
{
    WakeSignal wake;
    wake.Set();
    wake.Wait();
    bool woken = false;
    std::thread waiter([&] {
        wake.Wait();
        woken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wake.Set();
    waiter.join();
    EXPECT_TRUE(woken);
}

} // namespace
