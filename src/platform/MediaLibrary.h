#pragma once
// FFmpeg's libraries, loaded at run time so the renderer starts without them: the entry points
// that the video writer calls. Not loaded when a library, an entry point, the encoder or the
// muxer is missing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct MediaLibraryNames {
  std::vector<std::string> libraries;  // avformat, avcodec, swscale, avutil
  std::string encoder;                 // FFmpeg's encoder name
  std::string muxer;                   // FFmpeg's container short name
};

// The FFmpeg 5 libraries of the build's headers, the WMV2 encoder and the ASF muxer.
MediaLibraryNames DefaultMediaLibraryNames();

class MediaLibrary {
 public:
  // Loads the libraries and resolves every entry point; check Loaded().
  explicit MediaLibrary(const MediaLibraryNames& names);
  MediaLibrary(const MediaLibrary&) = delete;
  MediaLibrary& operator=(const MediaLibrary&) = delete;
  ~MediaLibrary();

  bool Loaded() const { return loaded_; }
  const AVCodec* Encoder() const { return encoder_; }
  const AVOutputFormat* Muxer() const { return muxer_; }
  const std::string& MuxerName() const { return muxerName_; }

  // FFmpeg's text for an error code.
  std::string ErrorText(int code) const;

  decltype(&avformat_alloc_output_context2) alloc_output_context2 = nullptr;
  decltype(&avformat_new_stream) new_stream = nullptr;
  decltype(&avio_open) io_open = nullptr;
  decltype(&avio_closep) io_closep = nullptr;
  decltype(&avformat_write_header) write_header = nullptr;
  decltype(&av_interleaved_write_frame) interleaved_write_frame = nullptr;
  decltype(&av_write_trailer) write_trailer = nullptr;
  decltype(&avformat_free_context) free_context = nullptr;
  decltype(&av_guess_format) guess_format = nullptr;
  decltype(&avcodec_find_encoder_by_name) find_encoder_by_name = nullptr;
  decltype(&avcodec_alloc_context3) alloc_codec_context = nullptr;
  decltype(&avcodec_open2) codec_open = nullptr;
  decltype(&avcodec_parameters_from_context) parameters_from_context = nullptr;
  decltype(&avcodec_send_frame) send_frame = nullptr;
  decltype(&avcodec_receive_packet) receive_packet = nullptr;
  decltype(&avcodec_free_context) free_codec_context = nullptr;
  decltype(&av_packet_alloc) packet_alloc = nullptr;
  decltype(&av_packet_free) packet_free = nullptr;
  decltype(&av_packet_rescale_ts) packet_rescale_ts = nullptr;
  decltype(&av_frame_alloc) frame_alloc = nullptr;
  decltype(&av_frame_free) frame_free = nullptr;
  decltype(&av_frame_get_buffer) frame_get_buffer = nullptr;
  decltype(&av_frame_make_writable) frame_make_writable = nullptr;
  decltype(&av_strerror) error_string = nullptr;
  decltype(&sws_getContext) sws_get_context = nullptr;
  decltype(&sws_scale) sws_scale_frame = nullptr;
  decltype(&sws_freeContext) sws_free_context = nullptr;

 private:
  std::vector<void*> modules_;
  bool loaded_ = false;
  const AVCodec* encoder_ = nullptr;
  const AVOutputFormat* muxer_ = nullptr;
  std::string muxerName_;
};

// The process's one library of the default names, loaded on first use.
std::shared_ptr<const MediaLibrary> GetMediaLibrary();

}  // namespace platform
