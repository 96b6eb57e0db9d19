#pragma once
// The application's and the message handlers' handle on the render thread.
#include "foundation/SceneChangeInvalidation.h"

#include <boost/signals2/connection.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Orvex {

class Filter;

namespace Interface {
class ExposureControl;
}

class RendererInterface {
public:
    using ErrorListener = std::function<void(std::exception_ptr)>;
    using StatusTextListener = std::function<void(const std::wstring&)>;
    using Listener = std::function<void()>;

    virtual ~RendererInterface() = default;

    // Listener connections. Every listener runs on the render thread. A handle that carries no
    // listeners (one that only takes filters and exposure) connects nothing.
    // The exception that ended the render loop.
    virtual boost::signals2::connection ConnectError(const ErrorListener&) { return {}; }
    virtual boost::signals2::connection ConnectStatusText(const StatusTextListener&) { return {}; }
    // A new scene is taken up.
    virtual boost::signals2::connection ConnectRenderStarted(const Listener&) { return {}; }
    // The finish step after the last region of a render.
    virtual boost::signals2::connection ConnectRenderFinished(const Listener& listener) = 0;
    // After the render loop, when a pending image save asked to exit.
    virtual boost::signals2::connection ConnectLoopEnded(const Listener&) { return {}; }
    // Applies the exposure settings to the render settings; returns their bits: none,
    // DisplayChanged or ExposureChanged.
    virtual SceneChangeInvalidation SetExposure(const Interface::ExposureControl& exposure) = 0;
    // Posts the new-filter event. Never handed a null filter.
    virtual void SetFilter(std::shared_ptr<const Filter> filter) = 0;
    // Sets the cancel and skip-wait flags, clears the committed flag and wakes the render thread.
    virtual void CancelRender() = 0;
};

} // namespace Orvex
