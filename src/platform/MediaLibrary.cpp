/*
 * Construction runs in three stages: open each named library, look each entry point up across the
 * opened modules, then ask FFmpeg for the encoder and the muxer. A failure in any stage clears
 * loaded_ instead of throwing, so callers test Loaded() before they call through the pointers.
 * GetMediaLibrary keeps one shared, constant instance built from the default names.
 */
#include "platform/MediaLibrary.h"

#include <dlfcn.h>

// Two macros are needed because # takes its argument unexpanded: the outer one first turns the
// version macro into its number. With a major version of 59, the first name becomes
// "libavformat.so.59".
#define CORVANE_STRINGIFY_(x) #x
#define CORVANE_STRINGIFY(x) CORVANE_STRINGIFY_(x)

namespace platform {

MediaLibraryNames DefaultMediaLibraryNames() {
  // The major versions of the headers this layer was built with: their structures must match.
  return {{"libavformat.so." CORVANE_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
           "libavcodec.so." CORVANE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
           "libswscale.so." CORVANE_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
           "libavutil.so." CORVANE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)},
          "wmv2",
          "asf"};
}

MediaLibrary::MediaLibrary(const MediaLibraryNames& names) : muxerName_(names.muxer) {
  loaded_ = true;
  for (const std::string& name : names.libraries) {
    // Never unloaded: the libraries keep process-wide state of their own.
    void* const module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr)
      loaded_ = false;
    else
      modules_.push_back(module);
  }
  // The first module that yields the symbol wins. A symbol found nowhere leaves its pointer null
  // and clears loaded_, and the remaining symbols are still looked up.
  const auto resolve = [this](auto& entry, const char* symbol) {
    for (void* module : modules_)
      if (void* const found = ::dlsym(module, symbol)) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(found);
        return;
      }
    loaded_ = false;
  };
  resolve(alloc_output_context2, "avformat_alloc_output_context2");
  resolve(new_stream, "avformat_new_stream");
  resolve(io_open, "avio_open");
  resolve(io_closep, "avio_closep");
  resolve(write_header, "avformat_write_header");
  resolve(interleaved_write_frame, "av_interleaved_write_frame");
  resolve(write_trailer, "av_write_trailer");
  resolve(free_context, "avformat_free_context");
  resolve(guess_format, "av_guess_format");
  resolve(find_encoder_by_name, "avcodec_find_encoder_by_name");
  resolve(alloc_codec_context, "avcodec_alloc_context3");
  resolve(codec_open, "avcodec_open2");
  resolve(parameters_from_context, "avcodec_parameters_from_context");
  resolve(send_frame, "avcodec_send_frame");
  resolve(receive_packet, "avcodec_receive_packet");
  resolve(free_codec_context, "avcodec_free_context");
  resolve(packet_alloc, "av_packet_alloc");
  resolve(packet_free, "av_packet_free");
  resolve(packet_rescale_ts, "av_packet_rescale_ts");
  resolve(frame_alloc, "av_frame_alloc");
  resolve(frame_free, "av_frame_free");
  resolve(frame_get_buffer, "av_frame_get_buffer");
  resolve(frame_make_writable, "av_frame_make_writable");
  resolve(error_string, "av_strerror");
  resolve(sws_get_context, "sws_getContext");
  resolve(sws_scale_frame, "sws_scale");
  resolve(sws_free_context, "sws_freeContext");
  // The two lookups below call through resolved pointers, which may be null when anything above
  // failed.
  if (!loaded_) return;
  encoder_ = find_encoder_by_name(names.encoder.c_str());
  muxer_ = guess_format(names.muxer.c_str(), nullptr, nullptr);
  // Either lookup gives null when this FFmpeg build lacks the encoder or the muxer, even though
  // its libraries loaded.
  loaded_ = encoder_ != nullptr && muxer_ != nullptr;
}

MediaLibrary::~MediaLibrary() {
  // This gives back the handles only; RTLD_NODELETE keeps the code mapped.
  for (void* module : modules_) ::dlclose(module);
}

std::string MediaLibrary::ErrorText(int code) const {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (error_string == nullptr || error_string(code, text, sizeof text) < 0)
    return "Could not find a description for error #" + std::to_string(code);
  return text;
}

std::shared_ptr<const MediaLibrary> GetMediaLibrary() {
  // A local static is initialised once, even with several threads calling. A failed load is kept
  // as well: later calls get the same object and do not try again.
  static const std::shared_ptr<const MediaLibrary> library =
      std::make_shared<const MediaLibrary>(DefaultMediaLibraryNames());
  return library;
}

}  // namespace platform
