#pragma once
// The one object through which the extension talks to the visible renderer: it owns the
// connection, learns from the receive thread when the renderer ended it, keeps the last
// status text and camera, and turns every pipe failure into a dropped connection.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CorvaneRubyExporter/RemoteInterface.h"
#include "CorvaneRubyExporter/RemoteInterfaceClient.h"
#include "CorvaneRubyExporter/RubyExporterPlatformSupport.h"
#include "interface/NamedPipeIO.h"
#include "interface/commands/FieldBlocks.h"
#include "interface/commands/GeometryMessages.h"

namespace Orvex {

// The addresses the extension hands out for the items it makes itself.
extern std::uint32_t ClientItemIdCounter;

template <class Pipe, class Remote>
class RubyExporterTemplate final : public RemoteInterfaceClient {
 public:
  using CancelSignal = typename Pipe::CancelSignal;

  RubyExporterTemplate();
  ~RubyExporterTemplate() override;

  RubyExporterTemplate(const RubyExporterTemplate&) = delete;
  RubyExporterTemplate& operator=(const RubyExporterTemplate&) = delete;

  // Pipe and remote interface held, and the renderer has not ended the connection.
  bool IsConnected() const { return pipe_ && remote_ && !disconnected_; }

  // Drops any connection, then opens the pipe (waiting until the renderer answers or the
  // cancel signal fires) and builds the remote interface. Failures pass on.
  void Connect(const std::optional<std::wstring>& interfacePath);
  // When connected: EndOfData and a flush, whose failures are ignored; then Release.
  void Disconnect();
  void Release();

  // Not connected: OrvexIOException. A pipe failure drops the connection and throws
  // OrvexIOException; a cancelled write passes as UserCancelledException.
  void Send(const std::shared_ptr<Interface::Subclassable>& record);
  // These do nothing when not connected; failures as for Send.
  void Flush();
  void Commit();
  void ClearScene();
  void SendRenderResolution(std::uint16_t width, std::uint16_t height);
  void SendSetTransform(std::int32_t address, const Interface::Transform4x3& transform);
  void SendSetParent(std::int32_t parent, std::int32_t child);
  // Keeps the camera, writes Camera, SetActiveCamera(address) and SetParent(0, address) and
  // flushes once.
  void SendCamera(const Interface::Transform4x3& matrix, float aspectRatio, float fieldOfView, std::int32_t address,
                  float xOffset, float yOffset, float scale, std::int32_t projection);

  // The receive thread's reports.
  void ConnectionEnded(bool ok) override;
  void StatusMessage(const std::string& text) override;
  std::string StatusText() const;

  const std::shared_ptr<CancelSignal>& GetCancelSignal() const { return cancelSignal_; }
  RubyExporterPlatformSupport& PlatformSupport() { return *platformSupport_; }
  const std::shared_ptr<Interface::Camera>& LastCamera() const { return camera_; }

 private:
  std::shared_ptr<Interface::Camera> MakeCamera(std::int32_t address) const;
  // Runs `write`; a pipe failure releases the connection and is thrown again.
  template <class Write>
  void Guarded(Write&& write);

  const std::shared_ptr<CancelSignal> cancelSignal_ = std::make_shared<CancelSignal>();
  std::shared_ptr<Pipe> pipe_;
  std::shared_ptr<Remote> remote_;
  std::shared_ptr<Interface::Camera> camera_;
  std::atomic<bool> disconnected_{false};
  std::shared_ptr<RubyExporterPlatformSupport> platformSupport_ = std::make_shared<RubyExporterPlatformSupport>();
  Interface::Point3 position_{0, 0, 20};
  Interface::Point3 up_{1, 0, 0};
  Interface::Point3 direction_{0, 0, -1};
  float aspectRatio_ = 1.0f;
  float fieldOfView_ = 0;
  float planeHeight_ = 0;
  float xOffset_ = 0;
  float yOffset_ = 0;
  float scale_ = 1.0f;
  std::int32_t projection_ = 0;
  mutable std::mutex statusMutex_;
  std::string statusText_;
};

using RubyExporter = RubyExporterTemplate<NamedPipeIO, RemoteInterface>;

// The module's exporter, built with the module.
RubyExporter& GetExporter();

}  // namespace Orvex
