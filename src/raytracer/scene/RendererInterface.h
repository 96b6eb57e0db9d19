#pragma once
// The application's and the message handlers' handle on the render thread.
#include "scene/SceneChangeInvalidation.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>

namespace Orvex {

class Filter;

namespace Interface {
class ExposureControl;
}

class RendererInterface {
public:
    virtual ~RendererInterface() = default;

    // Connects a listener to the signal that the finish step emits after the last region of a
    // render.
    virtual boost::signals2::connection ConnectRenderFinished(const std::function<void()>& listener) = 0;
    // Applies the exposure settings to the render settings; returns their bits: none,
    // DisplayChanged or ExposureChanged.
    virtual SceneChangeInvalidation SetExposure(const Interface::ExposureControl& exposure) = 0;
    // Posts the new-filter event. Never handed a null filter.
    virtual void SetFilter(std::shared_ptr<const Filter> filter) = 0;
    // Sets the cancel and skip-wait flags, clears the committed flag and wakes the render thread.
    virtual void CancelRender() = 0;
};

} // namespace Orvex
