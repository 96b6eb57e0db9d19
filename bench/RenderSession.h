#pragma once
// Render and server threads in one process, and a client on the socket, as the renderer
// program runs them: the benchmarks that time what a peer sees send their scenes through it.
#include "SceneMessageMakers.h"
#include "corvane/ServerThread.h"
#include "corvane/StatusReporter.h"
#include "interface/NamedPipeIO.h"
#include "renderer/RegionRenderer.h"
#include "renderer/RenderThread.h"
#include "scene/ChangeList.h"
#include "scene/LocalInterfaceClient.h"
#include "scene/RenderSideHandshake.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The render thread's signals that a benchmark listens to; each runs on the render thread.
struct RenderListeners {
    std::function<void(const std::wstring&)> status = [](const std::wstring&) {};
    std::function<void()> display = [] {};
    std::function<void()> finished = [] {};
};

class RenderSession {
public:
    // colourReaders as the program without its window sets them (RegionRenderer::SetColourReaders);
    // none as with the window, whose view reads every display update.
    RenderSession(const std::wstring& name, RenderListeners listeners, std::function<bool()> colourReaders = {})
        : instance_(name + L"-" + std::to_wstring(::getpid())),
          listeners_(std::move(listeners)),
          status_(thread_.ConnectStatusText([this](const std::wstring& text) { listeners_.status(text); })),
          display_(thread_.ConnectDisplayUpdate([this] { listeners_.display(); })),
          finished_(thread_.ConnectRenderFinished([this] { listeners_.finished(); })),
          server_(host_, changes_, reporter_, instance_, false)
    {
        if (colourReaders)
            dynamic_cast<Orvex::RegionRenderer&>(thread_.GetRegionRenderer()).SetColourReaders(std::move(colourReaders));
        thread_.Start();
        server_.Start();
        connection_.emplace(Orvex::NamedPipeIO::Role::Client, nullptr, instance_);
    }
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Writes the messages and flushes them onto the socket.
    void Send(const std::vector<std::shared_ptr<Orvex::Interface::Subclassable>>& messages)
    {
        for (const auto& message : messages)
            connection_->WriteMessage(message);
        connection_->Flush();
    }

    RenderThread& GetThread() { return thread_; }

    // True when both threads have ended; otherwise they must be left alive.
    bool End()
    {
        connection_.reset();
        server_.Stop();
        Orvex::SignalRenderSide();
        thread_.RequestExit();
        return thread_.Join() && server_.Join(std::chrono::seconds(10));
    }

private:
    class QuietHost final : public Orvex::ServerHost {
    public:
        void PostServerStatus() override {}
        void ShowWrongVersion() override {}
        void OnExitRequest() override {}
    };

    class ToRenderThread final : public Orvex::LocalInterfaceClient {
    public:
        explicit ToRenderThread(RenderThread& thread) : thread_(thread) {}
        void SubmitChanges(std::unique_ptr<Orvex::ChangeList> changes) override { thread_.SubmitChanges(*changes); }

    private:
        RenderThread& thread_;
    };

    const std::wstring instance_;
    RenderListeners listeners_;
    RenderThread thread_;
    boost::signals2::scoped_connection status_, display_, finished_;
    QuietHost host_;
    ToRenderThread changes_{thread_};
    Orvex::StatusReporter reporter_;
    Orvex::ServerThread server_;
    std::optional<Orvex::NamedPipeIO> connection_;
};

} // namespace bench
