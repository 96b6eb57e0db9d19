#pragma once
// The readable frames of a movie, in order, as packed display words at the size of the first
// readable frame (odd sides made even); smaller frames are padded with 0 and larger ones
// cropped, anchored at the top left. Unreadable files are skipped.
#include <cstdint>
#include <string>
#include <vector>

namespace Orvex {

class MovieFrameSource {
public:
    // Reads the first readable frame.
    explicit MovieFrameSource(std::vector<std::wstring> paths);

    bool HasFrame() const { return position_ < paths_.size(); }
    // Moves to the next readable frame, or past the end.
    void Next();

    std::uint32_t GetWidth() const { return width_; }
    std::uint32_t GetHeight() const { return height_; }
    // width x height 0xAARRGGBB words, row by row from the top.
    const std::vector<std::uint32_t>& GetFrame() const { return frame_; }

private:
    // Loads paths from the current position on until one reads; false at the end.
    bool LoadFromPosition(bool fixSize);

    std::vector<std::wstring> paths_;
    std::size_t position_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint32_t> frame_;
};

} // namespace Orvex
