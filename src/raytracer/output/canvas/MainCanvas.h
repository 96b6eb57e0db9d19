#pragma once
// The process-wide reference to the main render view's canvas, through which the render
// thread pushes displayed pixels. The view owns the canvas; the reference does not.
#include "foundation/Pixel.h"
#include "output/canvas/CanvasBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Orvex::Canvas {

// Empty when none was set or the canvas is gone.
std::shared_ptr<CanvasBase> GetMainCanvas();
void SetMainCanvas(const std::shared_ptr<CanvasBase>& canvas);

// The render's display words drawn on the canvas: those of the render region when one is set,
// else those of the whole image `full`.
void ShowDisplayWords(CanvasBase& canvas, std::vector<std::uint32_t>& words, const Pixel::Region& full,
                      const std::optional<Pixel::Region>& renderRegion);
// Zero words drawn over the whole width x height image.
void ClearDisplayWords(CanvasBase& canvas, std::uint64_t width, std::uint64_t height);

} // namespace Orvex::Canvas
