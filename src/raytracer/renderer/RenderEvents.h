#pragma once
// The events of the render machine. Each is reference counted and freed after processing.
#include <boost/statechart/event.hpp>

#include <memory>

namespace Orvex {
class Filter;
}

namespace Orvex::Renderer::Event {

namespace sc = boost::statechart;

struct ApplicationExit : sc::event<ApplicationExit> {};
// A change list was applied.
struct NewChanges : sc::event<NewChanges> {};
// The applied changes need no restart.
struct NoChange : sc::event<NoChange> {};
// The applied changes restart the render.
struct NewScene : sc::event<NewScene> {};
// One cycle of the render loop: one tracing pass, or sleep when there is nothing to trace.
struct Continue : sc::event<Continue> {};
struct NewFilter : sc::event<NewFilter> {
    explicit NewFilter(std::shared_ptr<const Filter> filter_) : filter(std::move(filter_)) {}
    std::shared_ptr<const Filter> filter;
};
// The new display selection is already stored in the region renderer.
struct ActiveElementChange : sc::event<ActiveElementChange> {};

} // namespace Orvex::Renderer::Event
