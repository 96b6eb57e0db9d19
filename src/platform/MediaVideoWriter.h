#pragma once
// One video stream written frame by frame into a container file through FFmpeg: packed
// 0xAARRGGBB frames in, YUV 4:2:0 encoded. Every failing call throws std::runtime_error with
// FFmpeg's text.
#include "platform/MediaLibrary.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

struct VideoFormat {
  int width = 0;   // even
  int height = 0;  // even
  int rateNumerator = 0;
  int rateDenominator = 0;
  std::int64_t bitRate = 0;
};

class MediaVideoWriter {
 public:
  // Opens the file (which the caller has made) and writes the container's header.
  MediaVideoWriter(std::shared_ptr<const MediaLibrary> library, const std::filesystem::path& file,
                   const VideoFormat& format);
  MediaVideoWriter(const MediaVideoWriter&) = delete;
  MediaVideoWriter& operator=(const MediaVideoWriter&) = delete;
  ~MediaVideoWriter();

  // width x height words, row by row from the top; `index` counts frame durations from 0.
  void WriteFrame(const std::uint32_t* pixels, std::int64_t index);
  // Drains the encoder, writes the trailer and closes the file.
  void Finish();

 private:
  void Check(int result, const char* operation) const;
  void Drain();
  void Release() noexcept;

  std::shared_ptr<const MediaLibrary> library_;
  VideoFormat format_;
  AVFormatContext* container_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* converter_ = nullptr;
  bool finished_ = false;
};

}  // namespace platform
