/*
 * Lets tests drive the render loop with message lists and judge it by the text it leaves. Messages
 * built with Make, At, Parent and Save go to the loop as one submission; the calls and signals
 * that follow become log lines, which a test awaits with WaitFor or WaitForCount and checks with
 * InOrder or Consecutive. The fixture sets up process-wide state and joins the thread before
 * resetting it, but starting the thread is left to the test.
 */
#pragma once
// A render thread over a region renderer double, with one ordered record of what happens: the
// log stream carries the render machine's state lines, the double's calls ("~ Name"), every
// status text ("status: ...") and the listener signals ("signal: ...").
#include "interface/LogCapture.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "foundation/Logstream.h"
#include "foundation/StringConversions.h"
#include "framebuffer/Filter.h"
#include "output/OutputImagePipeline.h"
#include "renderer/RegionRendering.h"
#include "renderer/RenderThread.h"
#include "scene/Camera.h"
#include "scene/InvalidationAccumulator.h"
#include "scene/PendingImageSave.h"
#include "scene/RenderSettings.h"
#include "scene/RenderSideHandshake.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RenderTest {

namespace I = Orvex::Interface;
using namespace std::chrono_literals;

// Logs every call; its passes end a region after `passesPerRegion` passes (0: never).
class RegionDouble final : public Orvex::RegionRendering {
public:
    // Holds the reporter by reference only, so the reporter has to outlive the double.
    explicit RegionDouble(Orvex::ProgressReporter& progress_) : progress(progress_) {}

    void SetMemoryLimit(std::optional<std::int32_t>) override { Note("SetMemoryLimit"); }
    void DeleteSamples() override { Note("DeleteSamples"); }
    void DistributeSamples(std::uint32_t width, std::uint32_t height) override
    {
        Note("DistributeSamples " + std::to_string(width) + "x" + std::to_string(height));
    }
    void RestartSampling() override
    {
        // Only the count for the current region starts over; totalPasses goes on growing.
        passes = 0;
        Note("RestartSampling");
    }
    void ClearDisplay() override { Note("ClearDisplay"); }
    bool TracePass(const Orvex::TraceContext&) override
    {
        // Read once, so that a test changing the limit during a pass cannot have two values act in
        // one call.
        const int limit = passesPerRegion;
        ++passes;
        ++totalPasses;
        // An endless region is not logged, which would flood the record, and the sleep keeps the
        // loop from spinning. Passes are still counted, so setting the limit to 1 later ends the
        // region at its next pass.
        if (limit == 0) {
            std::this_thread::sleep_for(1ms);
            return true;
        }
        Note("TracePass");
        // True asks for another pass. The count was raised first, so a limit of 1 ends the region
        // at once, and a limit of 3 gives true, true, false.
        return passes < limit;
    }
    void CollapseSamples() override { Note("CollapseSamples"); }
    void UpdateDisplay() override { Note("UpdateDisplay"); }
    // Its updates leave nothing pending.
    void ResolvePendingColours() override {}
    void RefilterAll() override { Note("RefilterAll"); }
    void SetFilter(std::shared_ptr<const Orvex::Filter> filter_) override
    {
        filter = std::move(filter_);
        Note("SetFilter");
    }
    std::shared_ptr<const Orvex::Filter> GetFilter() const override { return filter; }
    void UpdateAutomaticExposure() override { Note("UpdateAutomaticExposure"); }
    bool SaveFramebuffer(const std::wstring& path, bool alpha) override
    {
        Note("SaveFramebuffer " + Orvex::ToUtf8(path) + (alpha ? " alpha" : ""));
        // Counts attempts: a save that is told to fail is noted and counted as well.
        ++saves;
        return saveSucceeds;
    }
    Orvex::SampleCountRecord CountSamples() override { return {}; }
    void SetActiveElement(std::int32_t mode, std::int32_t element) override
    {
        Note("SetActiveElement " + std::to_string(mode) + " " + std::to_string(element));
    }

    // The endl closes each note as a line of its own, which Consecutive needs to match whole
    // lines.
    static void Note(const std::string& what) { Orvex::GetLogstream() << "~ " << what << std::endl; }

    Orvex::ProgressReporter& progress;
    std::atomic<int> passesPerRegion{1};
    std::atomic<int> passes{0};
    std::atomic<int> totalPasses{0};
    std::atomic<int> saves{0};
    std::atomic<bool> saveSucceeds{true};
    // Not atomic, unlike the counters, so a test should read it only when the render thread cannot
    // be setting it.
    std::shared_ptr<const Orvex::Filter> filter;
};

using Message = std::shared_ptr<I::Subclassable>;
using Messages = std::vector<Message>;

template <class M>
std::shared_ptr<M> Make()
{
    return std::make_shared<M>();
}

// The address is the number by which later messages name the object: At<I::Camera>(20) is the
// camera that Parent(0, 20) then places.
template <class M>
std::shared_ptr<M> At(std::int32_t address)
{
    auto message = std::make_shared<M>();
    message->address = address;
    return message;
}

inline std::shared_ptr<I::SetParent> Parent(std::int32_t parent, std::int32_t child)
{
    auto message = std::make_shared<I::SetParent>();
    message->parent = parent;
    message->child = child;
    return message;
}

inline std::shared_ptr<I::SaveImageAs> Save(const std::wstring& path, bool continueApplying, bool exitAfterSave = false)
{
    auto message = std::make_shared<I::SaveImageAs>();
    message->path = path;
    message->continueApplying = continueApplying;
    message->exitAfterSave = exitAfterSave;
    return message;
}

// A committed scene with one active camera.
inline Messages RenderableScene()
{
    // The order counts: clear what was there, create camera 20, attach it, make it active, and
    // commit last.
    return {Make<I::ClearScene>(), At<I::Camera>(20), Parent(0, 20), At<I::SetActiveCamera>(20), Make<I::Commit>()};
}

// The left list is taken by value and extended, so the caller's lists stay as they were. Only
// pointers are copied, so the result shares its messages with both.
inline Messages operator+(Messages a, const Messages& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The messages as one change list, as the server thread hands a transfer over.
inline void SubmitMessages(RenderThread& thread, const Messages& messages)
{
    Orvex::ChangeList list;
    for (const Message& message : messages)
        list.Add(message);
    thread.SubmitChanges(list);
}

// Fails the running test with the reason when the render loop ends with an error.
inline boost::signals2::connection FailOnLoopError(RenderThread& thread)
{
    return thread.ConnectError([](std::exception_ptr error) {
        try {
            // An exception_ptr can be read only by rethrowing it, hence the throw inside a
            // listener.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "render loop ended: " << e.what();
        }
    });
}

// What a render leaves in the process, back to an empty, uncommitted scene for the next test.
inline void ResetRenderGlobals()
{
    // To be called once the render thread has ended, as the fixtures do after their join, because
    // the scene and active camera are globals a running render uses.
    Orvex::GetGlobalScene().Clear();
    Orvex::ClearActiveCamera();
    Orvex::SetSceneCommitted(false);
    Orvex::SetSkipWait(false);
    Orvex::ClearPendingImageSave();
    Orvex::SignalRenderSide();
}

class RenderThreadTest : public ::testing::Test {
protected:
    RenderThreadTest()
        : thread([this](Orvex::ProgressReporter& progress) {
              // The thread takes ownership of the double; region only borrows it and is valid for
              // as long as the thread keeps its renderer.
              auto made = std::make_unique<RegionDouble>(progress);
              region = made.get();
              return made;
          })
    {
        // The comma expression gives the install call a value to store, so that it runs once per
        // process, for the first fixture built.
        static const bool installed = (Orvex::InstallImagePipeline(), true);
        (void)installed;
        Orvex::CreateRenderSettings(Orvex::GetRenderSettings());
        Orvex::ClearPendingImageSave();
        Orvex::ResetRenderSide();
        // Takes and drops whatever earlier tests left behind, so that it cannot affect this test's
        // first render.
        Orvex::GetInvalidationAccumulator()->TakeAll();
        connections.emplace_back(thread.ConnectStatusText(
            [](const std::wstring& text) { Orvex::GetLogstream() << "status: " << Orvex::ToUtf8(text) << std::endl; }));
        connections.emplace_back(thread.ConnectFullyTraced([] { Orvex::GetLogstream() << "signal: fully traced" << std::endl; }));
        connections.emplace_back(thread.ConnectRenderStarted([] { Orvex::GetLogstream() << "signal: render started" << std::endl; }));
        connections.emplace_back(thread.ConnectRenderFinished([] { Orvex::GetLogstream() << "signal: render finished" << std::endl; }));
        connections.emplace_back(thread.ConnectLoopEnded([this] {
            // Raised before the line is logged, so a test that has waited for that line finds the
            // count already up.
            ++loopEnded;
            Orvex::GetLogstream() << "signal: loop ended" << std::endl;
        }));
        connections.emplace_back(thread.ConnectError([this](std::exception_ptr) { ++errors; }));
    }

    ~RenderThreadTest() override
    {
        thread.RequestExit();
        // The join comes before the error check, since the count is final only after the loop has
        // ended, and before the globals are reset. The limit turns a loop that will not exit into
        // a test failure.
        EXPECT_TRUE(thread.Join(10s));
        EXPECT_EQ(errors, 0);
        connections.clear();
        ResetRenderGlobals();
    }

    void Send(const Messages& messages) { SubmitMessages(thread, messages); }

    bool WaitFor(const std::string& part, std::chrono::milliseconds limit = 5000ms) const
    {
        return log.WaitFor(part, limit);
    }
    std::string Log() const { return log.Text(); }
    // True once `part` has been logged `n` times, waiting at most five seconds.
    bool WaitForCount(const std::string& part, std::size_t n) const
    {
        // 500 tries 10 ms apart. The count covers the whole log, so a test that already saw one
        // occurrence passes 2 to wait for the next.
        for (int i = 0; i < 500; ++i) {
            if (Count(part) >= n)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // How often `part` was logged.
    std::size_t Count(const std::string& part) const
    {
        const std::string text = log.Text();
        std::size_t n = 0;
        // Continues after the whole match, so overlaps are not counted: "aa" occurs once in "aaa".
        // The step is the length of `part`, which therefore must not be empty.
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    }
    // The log from the first occurrence of `from` on.
    std::string LogFrom(const std::string& from) const
    {
        // One copy serves both the search and the cut, so lines logged in the meantime cannot
        // shift the offset.
        const std::string text = log.Text();
        const std::size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.substr(at);
    }

    // Declared first, so the capture is in place before the thread is built and stays until after
    // it is destroyed.
    testing_support::LogCapture log;
    // Has to stay above thread: the factory passed to the thread sets this pointer, and an
    // initialiser running later would set it back to null.
    RegionDouble* region = nullptr;
    RenderThread thread;
    std::vector<boost::signals2::scoped_connection> connections;
    std::atomic<int> loopEnded{0};
    std::atomic<int> errors{0};
};

// True when the lines appear in this order (others may lie between them).
inline ::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    std::size_t at = 0;
    for (const std::string& line : lines) {
        // Each search starts where the last match ended, so a line listed twice has to occur
        // twice. Matches are plain substrings and may lie inside a longer line.
        const std::size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << line << "\" missing after offset " << at << " in:\n" << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// True when the lines appear one right after the other.
inline ::testing::AssertionResult Consecutive(const std::string& text, const std::vector<std::string>& lines)
{
    std::string block;
    for (const std::string& line : lines)
        block += line + "\n";
    // The newline after each entry forces a match up to the line's end, with the next entry
    // starting right behind it. Only the first entry may begin in mid-line: "TracePass" there also
    // matches "~ TracePass".
    if (text.find(block) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "block\n" << block << "not in:\n" << text;
}

} // namespace RenderTest
