#pragma once
// The canvas that holds the image's pixels and draws the window in software.
#include "output/canvas/CanvasBase.h"

#include <cstdint>
#include <vector>

namespace Orvex::Canvas {

class SoftCanvas final : public CanvasBase {
public:
    explicit SoftCanvas(const Colour& background);

    void Draw(DeviceContext& context) override;
    void SetImage(std::vector<std::uint32_t>& pixels, const Pixel::Region& region) override;
    void UpdateRegion(const std::vector<std::uint32_t>& pixels, const Pixel::Region& sub,
                      const Pixel::Region& full) override;

    // A copy of the image pixels.
    std::vector<std::uint32_t> GetPixels() const;

private:
    // 0xAARRGGBB, row-major, image width x image height entries or empty.
    std::vector<std::uint32_t> pixels_;
};

} // namespace Orvex::Canvas
