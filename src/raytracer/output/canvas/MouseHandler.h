#pragma once
// Mouse events over the start-up overlay: hover and press states of its two buttons, and what
// a click on the overlay, its bottom-left button or the image leads to.
#include "output/canvas/CanvasBase.h"

#include <cstdint>
#include <memory>

namespace Orvex::Canvas {

class MouseHandler {
public:
    explicit MouseHandler(std::shared_ptr<CanvasBase> canvas);
    virtual ~MouseHandler();
    MouseHandler(const MouseHandler&) = delete;
    MouseHandler& operator=(const MouseHandler&) = delete;

    // Points in client coordinates. OnMouseMove is true when a button's image changed, so the
    // view redraws; it redraws after every press and release.
    bool OnMouseMove(WindowPoint point);
    void OnLButtonDown(WindowPoint point);
    void OnLButtonUp(std::uint32_t flags);

protected:
    virtual void OnOverlayClicked(std::uint32_t flags) = 0;
    virtual void OnBottomLeftButton() = 0;
    virtual void OnImageClicked(const Pixel::Position& pixel) = 0;

private:
    struct MouseHandlerInternals {
        std::shared_ptr<CanvasBase> canvas;
        bool overlayPressed = false;
        bool topRightPressed = false;
        bool bottomLeftPressed = false;
        bool overOverlay = false;
        bool overTopRight = false;
        bool overBottomLeft = false;
    };
    MouseHandlerInternals internals_;
};

} // namespace Orvex::Canvas
