/*
 * Keeps a mutex-guarded weak reference to one canvas, and draws display words on a canvas in two
 * ways, both of which announce the render before touching pixels.
 */
#include "output/canvas/MainCanvas.h"

#include <mutex>

namespace Orvex::Canvas {

namespace {

// The render thread locks the reference while the GUI thread may replace it.
struct MainCanvasReference {
    std::mutex mutex;
    std::weak_ptr<CanvasBase> canvas;
};

MainCanvasReference& MainCanvasRef()
{
    static MainCanvasReference reference;
    return reference;
}

} // namespace

std::shared_ptr<CanvasBase> GetMainCanvas()
{
    MainCanvasReference& reference = MainCanvasRef();
    const std::lock_guard lock(reference.mutex);
    // The returned pointer keeps the canvas alive while the caller draws, even if its view lets go
    // meanwhile.
    return reference.canvas.lock();
}

void SetMainCanvas(const std::shared_ptr<CanvasBase>& canvas)
{
    MainCanvasReference& reference = MainCanvasRef();
    const std::lock_guard lock(reference.mutex);
    reference.canvas = canvas;
}

// After a whole-image draw, words holds the canvas's previous pixels; after a region draw it is
// unchanged.
void ShowDisplayWords(CanvasBase& canvas, std::vector<std::uint32_t>& words, const Pixel::Region& full,
                      const std::optional<Pixel::Region>& renderRegion)
{
    // Must precede the drawing: otherwise a start-up picture could still be accepted after it and
    // cover the render.
    canvas.MarkRendered();
    if (renderRegion)
        canvas.UpdateRegion(words, *renderRegion, full);
    else
        canvas.SetImage(words, full);
}

void ClearDisplayWords(CanvasBase& canvas, std::uint64_t width, std::uint64_t height)
{
    const Pixel::Region full(0, 0, width, height);
    canvas.MarkRendered();
    canvas.UpdateRegion(std::vector<std::uint32_t>(width * height, 0), full, full);
}

} // namespace Orvex::Canvas
