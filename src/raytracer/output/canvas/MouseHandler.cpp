/*
 * Tracks where the cursor is and which part was pressed, and turns a press and release into an
 * action. Moves refresh the over flags, a press reads them to choose its target, and a release
 * acts and then clears the pressed flags. A press on the overlay therefore relies on an earlier
 * move to the same place.
 */
#include "output/canvas/MouseHandler.h"

#include <utility>

namespace Orvex::Canvas {

MouseHandler::MouseHandler(std::shared_ptr<CanvasBase> canvas) : internals_{std::move(canvas)} {}

MouseHandler::~MouseHandler() = default;

bool MouseHandler::OnMouseMove(WindowPoint point)
{
    MouseHandlerInternals& in = internals_;
    CanvasBase& canvas = *in.canvas;
    const std::shared_ptr<Image> topRightBefore = canvas.GetCurrentTopRightButton();
    const std::shared_ptr<Image> bottomLeftBefore = canvas.GetCurrentBottomLeftButton();
    in.overOverlay = in.overTopRight = in.overBottomLeft = false;
    canvas.ShowTopRightButton(ButtonState::Normal);
    canvas.ShowBottomLeftButton(ButtonState::Normal);
    if (canvas.HitOverlay(point)) {
        in.overOverlay = true;
        // Button hits count only inside the overlay's picture, and the top right one wins if both
        // match.
        if (canvas.HitTopRightButton(point)) {
            in.overTopRight = true;
            canvas.ShowTopRightButton(ButtonState::Hover);
        } else if (canvas.HitBottomLeftButton(point)) {
            in.overBottomLeft = true;
            canvas.ShowBottomLeftButton(ButtonState::Hover);
        }
    }
    // A held button shows pressed only while the cursor is over it.
    if (in.topRightPressed)
        canvas.ShowTopRightButton(in.overTopRight ? ButtonState::Pressed : ButtonState::Normal);
    else if (in.bottomLeftPressed)
        canvas.ShowBottomLeftButton(in.overBottomLeft ? ButtonState::Pressed : ButtonState::Normal);
    // Compares end with start instead of using the Show results: a button already hovered goes to
    // Normal and back to Hover, which would count as a change though the picture is the same.
    return canvas.GetCurrentTopRightButton() != topRightBefore ||
           canvas.GetCurrentBottomLeftButton() != bottomLeftBefore;
}

void MouseHandler::OnLButtonDown(WindowPoint point)
{
    MouseHandlerInternals& in = internals_;
    if (in.overTopRight) {
        in.topRightPressed = true;
        in.canvas->ShowTopRightButton(ButtonState::Pressed);
    } else if (in.overBottomLeft) {
        in.bottomLeftPressed = true;
        in.canvas->ShowBottomLeftButton(ButtonState::Pressed);
    } else if (in.overOverlay) {
        in.overlayPressed = true;
    } else if (const std::optional<Pixel::Position> pixel = in.canvas->WindowToImage(point)) {
        OnImageClicked(*pixel);
    }
}

void MouseHandler::OnLButtonUp(std::uint32_t flags)
{
    MouseHandlerInternals& in = internals_;
    // A button acts only when pressed and released on it: pressing top right, dragging off and
    // releasing does nothing.
    if (in.overTopRight && in.topRightPressed) {
        in.canvas->HideOverlay();
    } else if (in.overBottomLeft && in.bottomLeftPressed) {
        in.canvas->ShowBottomLeftButton(ButtonState::Normal);
        // Called before the overlay is hidden, so the handler runs ahead of that change.
        OnBottomLeftButton();
        in.canvas->HideOverlay();
    } else if (in.overlayPressed) {
        OnOverlayClicked(flags);
    }
    in.overlayPressed = in.topRightPressed = in.bottomLeftPressed = false;
}

} // namespace Orvex::Canvas
