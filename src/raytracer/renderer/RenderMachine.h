#pragma once
// The state machine of one progressive render: wait in loading for a renderable scene, prepare
// it, then trace the image bucket by bucket, pass by pass, finish and idle until something
// changes. It lives on the render thread only; the render thread feeds it events.
#include "renderer/RenderEvents.h"
#include "scene/KDTreeBuildProgress.h"

#include <boost/signals2/signal.hpp>
#include <boost/statechart/state_machine.hpp>

#include <cstdint>
#include <memory>
#include <string>

class RenderThread;

namespace Orvex::Renderer {

namespace State {
struct Running;
}

// The scene preparation's element count as status text.
class RenderMachineKDTreeBuildProgress final : public KDTreeBuildProgress {
public:
    explicit RenderMachineKDTreeBuildProgress(boost::signals2::signal<void(const std::wstring&)>& statusText)
        : statusText_(&statusText)
    {
    }
    void Begin(std::uint64_t total) override;
    void Finish() override;

private:
    boost::signals2::signal<void(const std::wstring&)>* statusText_;
    std::uint64_t total_ = 0;
};

class RenderMachine : public boost::statechart::state_machine<RenderMachine, State::Running> {
public:
    // Registers its progress reporter for the scene preparation; enters no state yet.
    explicit RenderMachine(RenderThread& thread);
    // Exits the states still active, innermost first.
    ~RenderMachine();
    RenderMachine(const RenderMachine&) = delete;
    RenderMachine& operator=(const RenderMachine&) = delete;

    // Enters the initial states and works off what they posted.
    void Start();
    // One event, then the events its reactions posted.
    void Process(const boost::statechart::event_base& event);
    bool IsLoading() const;

    RenderThread& GetRenderThread() const { return *thread_; }
    // The action of the restart transition.
    void ClearFramebuffer(const Event::NewScene&);

private:
    RenderThread* thread_;
    std::shared_ptr<RenderMachineKDTreeBuildProgress> progress_;
};

} // namespace Orvex::Renderer
