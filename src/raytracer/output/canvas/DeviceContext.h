#pragma once
// Where a canvas draws: a buffer of window pixels that the target puts on the screen.
#include <cstdint>
#include <vector>

namespace Orvex::Canvas {

class DeviceContext {
public:
    // 0xAARRGGBB words, row-major from the top row; the canvas sizes it to its window.
    virtual std::vector<std::uint32_t>& GetBuffer() = 0;
    virtual void Present(std::uint32_t width, std::uint32_t height) = 0;
    virtual ~DeviceContext() = default;
};

} // namespace Orvex::Canvas
