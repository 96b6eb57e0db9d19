#pragma once
// The process-wide reference to the main render view's canvas, through which the render
// thread pushes displayed pixels. The view owns the canvas; the reference does not.
#include "output/canvas/CanvasBase.h"

#include <memory>

namespace Orvex::Canvas {

// Empty when none was set or the canvas is gone.
std::shared_ptr<CanvasBase> GetMainCanvas();
void SetMainCanvas(const std::shared_ptr<CanvasBase>& canvas);

} // namespace Orvex::Canvas
