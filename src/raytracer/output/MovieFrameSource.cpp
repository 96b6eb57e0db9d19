/*
 * Steps through image files and holds one decoded frame at a time, with position_ at that frame's
 * file, or at the end of the list once nothing more can be read.
 */
#include "output/MovieFrameSource.h"

#include "output/Image.h"

#include <algorithm>

namespace Orvex {

MovieFrameSource::MovieFrameSource(std::vector<std::wstring> paths) : paths_(std::move(paths))
{
    LoadFromPosition(true);
}

void MovieFrameSource::Next()
{
    if (!HasFrame())
        return;
    // Without this step the same file would be loaded again.
    ++position_;
    LoadFromPosition(false);
}

bool MovieFrameSource::LoadFromPosition(bool fixSize)
{
    for (; position_ < paths_.size(); ++position_) {
        const Image image(paths_[position_], nullptr);
        if (!image.IsValid())
            continue;
        if (fixSize) {
            // Odd sides grow by one: 641 becomes 642, while 640 stays.
            width_ = image.GetWidth() + image.GetWidth() % 2;
            height_ = image.GetHeight() + image.GetHeight() % 2;
        }
        // Clears the whole buffer, so no pixels of the previous frame remain around a smaller one.
        frame_.assign(std::size_t{width_} * height_, 0u);
        const std::uint32_t columns = std::min(width_, image.GetWidth());
        const std::uint32_t rows = std::min(height_, image.GetHeight());
        for (std::uint32_t y = 0; y < rows; ++y)
            for (std::uint32_t x = 0; x < columns; ++x)
                frame_[std::size_t{y} * width_ + x] = image.GetPixel(x, y).ToARGB();
        return true;
    }
    frame_.clear();
    return false;
}

} // namespace Orvex
