/*
 * Frames pass through three stages: the converter turns packed pixels into the one reused planar
 * frame, the encoder takes that frame, and Drain moves whatever packets are ready into the
 * container. The constructor sets up all three and writes the header, so WriteFrame can follow at
 * once. Finish has to come after the last frame, because the destructor only releases resources
 * and writes no trailer.
 */
#include "platform/MediaVideoWriter.h"

#include <stdexcept>
#include <string>

namespace platform {

MediaVideoWriter::MediaVideoWriter(std::shared_ptr<const MediaLibrary> library, const std::filesystem::path& file,
                                   const VideoFormat& format)
    : library_(std::move(library)), format_(format) {
  const MediaLibrary& av = *library_;
  // The destructor does not run for an object whose constructor throws, so the handler releases
  // whatever was made so far.
  try {
    Check(av.alloc_output_context2(&container_, av.Muxer(), nullptr, file.c_str()), "avformat_alloc_output_context2");
    stream_ = av.new_stream(container_, nullptr);
    if (stream_ == nullptr) throw std::runtime_error("Could not add the video stream");
    encoder_ = av.alloc_codec_context(av.Encoder());
    if (encoder_ == nullptr) throw std::runtime_error("Could not allocate the video encoder");
    encoder_->width = format.width;
    encoder_->height = format.height;
    encoder_->bit_rate = format.bitRate;
    // The time base is the inverse of the frame rate, so one tick is one frame: a rate of
    // 30000/1001 gives ticks of 1001/30000 s.
    encoder_->time_base = AVRational{format.rateDenominator, format.rateNumerator};
    encoder_->framerate = AVRational{format.rateNumerator, format.rateDenominator};
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->field_order = AV_FIELD_PROGRESSIVE;
    // Such containers keep the codec's headers in their own header. The encoder must know this
    // before it is opened.
    if (container_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(av.codec_open(encoder_, av.Encoder(), nullptr), "avcodec_open2");
    Check(av.parameters_from_context(stream_->codecpar, encoder_), "avcodec_parameters_from_context");
    // This is only a request: writing the header may settle on another time base, which is why
    // Drain rescales each packet.
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = encoder_->framerate;
    stream_->sample_aspect_ratio = encoder_->sample_aspect_ratio;

    frame_ = av.frame_alloc();
    packet_ = av.packet_alloc();
    if (frame_ == nullptr || packet_ == nullptr) throw std::runtime_error("Could not allocate a video frame");
    frame_->format = encoder_->pix_fmt;
    frame_->width = format.width;
    frame_->height = format.height;
    // The buffer sizes follow from the format, width and height, so those are set first. The 0
    // lets FFmpeg choose the alignment.
    Check(av.frame_get_buffer(frame_, 0), "av_frame_get_buffer");
    // On a little-endian machine a 0xAARRGGBB word lies in memory as B, G, R, A, hence BGRA.
    converter_ = av.sws_get_context(format.width, format.height, AV_PIX_FMT_BGRA, format.width, format.height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (converter_ == nullptr) throw std::runtime_error("Could not set up the frame conversion");

    Check(av.io_open(&container_->pb, file.c_str(), AVIO_FLAG_WRITE), "avio_open");
    Check(av.write_header(container_, nullptr), "avformat_write_header");
  } catch (...) {
    Release();
    throw;
  }
}

MediaVideoWriter::~MediaVideoWriter() { Release(); }

// Null tests let this run after a partial construction. The file is closed before the container is
// freed, since freeing the context does not close it; after Finish, pb is already null. The stream
// belongs to the container and goes with it.
void MediaVideoWriter::Release() noexcept {
  const MediaLibrary& av = *library_;
  if (converter_ != nullptr) av.sws_free_context(converter_);
  converter_ = nullptr;
  if (packet_ != nullptr) av.packet_free(&packet_);
  if (frame_ != nullptr) av.frame_free(&frame_);
  if (encoder_ != nullptr) av.free_codec_context(&encoder_);
  if (container_ != nullptr) {
    if (container_->pb != nullptr) av.io_closep(&container_->pb);
    av.free_context(container_);
    container_ = nullptr;
  }
}

void MediaVideoWriter::Check(int result, const char* operation) const {
  // FFmpeg reports errors as negative values; zero and positive results pass.
  if (result < 0) throw std::runtime_error(std::string(operation) + ": " + library_->ErrorText(result));
}

void MediaVideoWriter::WriteFrame(const std::uint32_t* pixels, std::int64_t index) {
  const MediaLibrary& av = *library_;
  // The encoder may still hold a reference to the previous picture's buffers. In that case the
  // frame gets buffers of its own, so the conversion below cannot alter a picture still being
  // encoded.
  Check(av.frame_make_writable(frame_), "av_frame_make_writable");
  const std::uint8_t* const source[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
  // The stride is in bytes, four per pixel: a width of 1920 gives 7680.
  const int stride[1] = {format_.width * 4};
  av.sws_scale_frame(converter_, source, stride, 0, format_.height, frame_->data, frame_->linesize);
  frame_->pts = index;
  Check(av.send_frame(encoder_, frame_), "avcodec_send_frame");
  Drain();
}

void MediaVideoWriter::Drain() {
  const MediaLibrary& av = *library_;
  for (;;) {
    const int received = av.receive_packet(encoder_, packet_);
    // Both codes are normal ends, so they are tested before Check would throw on them: EAGAIN
    // means the encoder wants another frame first, EOF that a flushed encoder is empty.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    Check(received, "avcodec_receive_packet");
    if (packet_->duration == 0) packet_->duration = 1;  // one frame in the encoder's time base
    // With ticks of 1/25 s in the encoder and 1/1000 s in the stream, timestamp 3 becomes 120.
    av.packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    // The call takes over the packet's data and leaves the packet blank, ready for the next round.
    Check(av.interleaved_write_frame(container_, packet_), "av_interleaved_write_frame");
  }
}

void MediaVideoWriter::Finish() {
  if (finished_) return;
  // Set before the work, so a second call does nothing, even after one that threw.
  finished_ = true;
  const MediaLibrary& av = *library_;
  // A null frame starts the flush: Drain then gets the delayed packets up to EOF, and the encoder
  // accepts no further frames.
  Check(av.send_frame(encoder_, nullptr), "avcodec_send_frame");
  Drain();
  Check(av.write_trailer(container_), "av_write_trailer");
  Check(av.io_closep(&container_->pb), "avio_closep");
}

}  // namespace platform
