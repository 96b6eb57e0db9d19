/*
 * Drives one renderer connection from the host's side while a receive thread reports back into the
 * same object. Connect opens the pipe and builds the remote on it; the sending methods check the
 * connection, then write through Guarded, which drops pipe and remote on an I/O failure so that
 * later calls find no connection. The receive thread's reports touch just the atomic ended flag
 * and, under its mutex, the status text.
 */
#include "CorvaneRubyExporter/RubyExporter.h"

#include <cmath>

#include "CorvaneRubyExporter/PipeClient.h"
#include "CorvaneRubyExporter/RecordSenders.h"
#include "interface/MessageTypeRegistry.h"
#include "interface/ProtocolErrors.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/OptionMessages.h"

namespace Orvex {

std::uint32_t ClientItemIdCounter = 0;

template <class Pipe, class Remote>
RubyExporterTemplate<Pipe, Remote>::RubyExporterTemplate() = default;

template <class Pipe, class Remote>
RubyExporterTemplate<Pipe, Remote>::~RubyExporterTemplate() {
  Disconnect();
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::Connect(const std::optional<std::wstring>& interfacePath) {
  // Also clears disconnected_, which has to happen before the new receive thread starts; a later
  // reset could wipe out an early ConnectionEnded.
  Disconnect();
  pipe_ = OpenClientPipe(cancelSignal_, std::wstring(), interfacePath);
  // If this throws, pipe_ stays set but IsConnected is false without a remote, and the next
  // Connect releases it.
  remote_ = std::make_shared<Remote>(pipe_, *this);
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::Disconnect() {
  if (IsConnected()) {
    try {
      // Written without Guarded, which would throw the failure on; here Release follows either
      // way.
      SendEndOfData(*remote_);
      pipe_->Flush();
    } catch (const OrvexIOException&) {
    } catch (const UserCancelledException&) {
    }
  }
  Release();
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::Release() {
  // The remote first: its receive thread reads the pipe until it is joined.
  remote_.reset();
  pipe_.reset();
  // Comes last because cancelling the pipe can make the receive thread report ConnectionEnded,
  // which sets the flag again.
  disconnected_ = false;
}

template <class Pipe, class Remote>
template <class Write>
void RubyExporterTemplate<Pipe, Remote>::Guarded(Write&& write) {
  try {
    write();
  } catch (const OrvexIOException& failure) {
    // Joins the receive thread, so a failed write can block for up to 30 s. A
    // UserCancelledException is not caught here and leaves the connection in place.
    Release();
    throw OrvexIOException(failure);
  }
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::Send(const std::shared_ptr<Interface::Subclassable>& record) {
  if (!IsConnected()) throw OrvexIOException();
  Guarded([&] { remote_->Push(record); });
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::Flush() {
  if (IsConnected()) Guarded([&] { pipe_->Flush(); });
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::Commit() {
  if (!IsConnected()) return;
  Guarded([&] {
    remote_->Push(std::make_shared<Interface::Commit>());
    pipe_->Flush();
  });
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::ClearScene() {
  if (!IsConnected()) return;
  // Numbering goes on from 0x10000 (65536), not from the initial 0, even when the write below
  // fails.
  ClientItemIdCounter = 0x10000;
  Guarded([&] { SendClearScene(*remote_); });
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::SendRenderResolution(std::uint16_t width, std::uint16_t height) {
  if (!IsConnected()) return;
  auto record = std::make_shared<Interface::ImageOptions>();
  record->width = width;
  record->height = height;
  record->outputPath.clear();
  Guarded([&] { remote_->Push(MessagePtrFrom(record)); });
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::SendSetTransform(std::int32_t address,
                                                          const Interface::Transform4x3& transform) {
  // The qualifier picks the free function, which the member of the same name would otherwise hide.
  if (IsConnected()) Guarded([&] { Orvex::SendSetTransform(*remote_, address, transform); });
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::SendSetParent(std::int32_t parent, std::int32_t child) {
  if (IsConnected()) Guarded([&] { Orvex::SendSetParent(*remote_, parent, child); });
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::SendCamera(const Interface::Transform4x3& matrix, float aspectRatio,
                                                    float fieldOfView, std::int32_t address, float xOffset,
                                                    float yOffset, float scale, std::int32_t projection) {
  if (!IsConnected()) return;
  const auto point = [](const std::array<float, 3>& row) { return Interface::Point3{row[0], row[1], row[2]}; };
  // Rows 3, 1 and 2 hold position, up and direction; row 0 is not read.
  position_ = point(matrix.rows[3]);
  up_ = point(matrix.rows[1]);
  direction_ = point(matrix.rows[2]);
  aspectRatio_ = aspectRatio;
  fieldOfView_ = fieldOfView;
  // In single precision, step by step: degrees to radians with 1/180 as a float.
  const float halfAngle = ((fieldOfView * 3.1415927f) * 0.0055555557f) * 0.5f;
  // Height of the image plane at depth 1: a field of view of 90 degrees gives a half angle of
  // about 0.785, a tangent of 1 and a height of 2.
  planeHeight_ = 2.0f * std::tan(halfAngle);
  xOffset_ = xOffset;
  yOffset_ = yOffset;
  scale_ = scale;
  projection_ = projection;
  // A new record each time, stored before the write, so LastCamera has it even when the write
  // fails.
  camera_ = MakeCamera(address);
  Guarded([&] {
    remote_->Push(MessagePtrFrom(camera_));
    SendSetActiveCamera(*remote_, address);
    Orvex::SendSetParent(*remote_, 0, address);
    pipe_->Flush();
  });
}

template <class Pipe, class Remote>
std::shared_ptr<Interface::Camera> RubyExporterTemplate<Pipe, Remote>::MakeCamera(std::int32_t address) const {
  auto camera = std::make_shared<Interface::Camera>();
  camera->address = address;
  camera->position = position_;
  camera->up = up_;
  camera->direction = direction_;
  camera->imagePlaneUnit = 1.0f;
  // The field of view spans the height and the width follows from it: height 2 and aspect ratio
  // 1.5 give 3.
  camera->imagePlaneWidth = planeHeight_ * aspectRatio_;
  camera->imagePlaneHeight = planeHeight_;
  camera->imagePlaneDepth = 1.0f;
  camera->xOffset = xOffset_;
  camera->yOffset = yOffset_;
  camera->scale = scale_;
  camera->mode = projection_;
  return camera;
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::ConnectionEnded(bool) {
  // Runs on the receive thread, so it sets just the flag: a Release from here would have the
  // thread join itself.
  disconnected_ = true;
}

template <class Pipe, class Remote>
void RubyExporterTemplate<Pipe, Remote>::StatusMessage(const std::string& text) {
  const std::lock_guard lock(statusMutex_);
  statusText_ = text;
}

template <class Pipe, class Remote>
std::string RubyExporterTemplate<Pipe, Remote>::StatusText() const {
  // Returns a copy made under the lock, since the receive thread may replace the text at any
  // moment. Release does not clear the text.
  const std::lock_guard lock(statusMutex_);
  return statusText_;
}

// The member bodies live in this file, so another pair of pipe and remote types needs its own
// instantiation here to link.
template class RubyExporterTemplate<NamedPipeIO, RemoteInterface>;

namespace {

// Built with the module, so that it exists before any method runs, and torn down with it:
// its destructor says goodbye to a connected renderer. The protocol's type registry is built
// first, so that it is still there for that farewell.
const std::unique_ptr<RubyExporter> TheExporter = [] {
  Interface::MessageTypeRegistry::Instance();
  return std::make_unique<RubyExporter>();
}();

}  // namespace

// Not for the static initialisers of other files, which may run before TheExporter is built.
RubyExporter& GetExporter() { return *TheExporter; }

}  // namespace Orvex
