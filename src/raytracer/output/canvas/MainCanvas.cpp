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
    return reference.canvas.lock();
}

void SetMainCanvas(const std::shared_ptr<CanvasBase>& canvas)
{
    MainCanvasReference& reference = MainCanvasRef();
    const std::lock_guard lock(reference.mutex);
    reference.canvas = canvas;
}

} // namespace Orvex::Canvas
