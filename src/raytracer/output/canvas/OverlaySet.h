#pragma once
// The start-up overlay: a picture laid over the canvas near the window's bottom edge, with a
// button at its top-right and one at its bottom-left corner, each in three states.
#include <cstdint>
#include <memory>

class Image;

namespace Orvex::Canvas {

struct OverlaySet {
    std::shared_ptr<Image> picture; // empty: no overlay is shown
    std::int32_t bottomMargin = 0;  // window pixels between the picture's and the window's bottom edges
    std::shared_ptr<Image> topRightNormal;
    std::shared_ptr<Image> topRightPressed;
    std::shared_ptr<Image> topRightHover;
    std::shared_ptr<Image> bottomLeftNormal;
    std::shared_ptr<Image> bottomLeftPressed;
    std::shared_ptr<Image> bottomLeftHover;
};

enum class ButtonState { Normal, Pressed, Hover };

} // namespace Orvex::Canvas
