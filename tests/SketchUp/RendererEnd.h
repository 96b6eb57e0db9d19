#pragma once
// The renderer's end of one connection for the native tests: a server socket in a scratch
// runtime folder, and the client that the extension opens against it.
#include <stdlib.h>

#include <memory>

#include "CorvaneRubyExporter/PipeClient.h"
#include "interface/NamedPipeIO.h"
#include "interface/Serialize.h"
#include "interface/Watchword.h"
#include "platform/ScratchFolder.h"

namespace CorvaneTest {

// Points the runtime folder at a scratch folder of this process, once; the folder goes with
// the process.
inline void UseScratchRuntimeFolder() {
  static const testing_support::ScratchFolder folder;
  static const bool pointed = (setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1), true);
  (void)pointed;
}

class RendererEnd {
 public:
  RendererEnd() {
    UseScratchRuntimeFolder();
    server_ = std::make_unique<Orvex::NamedPipeIO>(Orvex::NamedPipeIO::Role::Server, cancel_, L"");
  }

  // The extension's client end, connected and accepted; the watchword has been read here.
  std::shared_ptr<Orvex::NamedPipeIO> Connect(const std::shared_ptr<Orvex::NamedPipeIO::CancelSignal>& cancel) {
    auto client = Orvex::OpenClientPipe(cancel, L"", std::nullopt);
    client->Flush();
    Accept();
    return client;
  }

  void Accept() {
    server_->Connect();
    Orvex::Interface::Watchword<65>::serialize(server_->Input());
  }

  void Send(const std::shared_ptr<Orvex::Interface::Subclassable>& message) {
    Orvex::Interface::SerializeMessage(message, server_->Output());
    server_->Flush();
  }

  std::shared_ptr<Orvex::Interface::Subclassable> Receive() {
    std::shared_ptr<Orvex::Interface::Subclassable> message;
    Orvex::Interface::SerializeMessage(message, server_->Input());
    return message;
  }

  Orvex::NamedPipeIO& Server() { return *server_; }
  void Close() { server_->Disconnect(); }

 private:
  std::shared_ptr<Orvex::NamedPipeIO::CancelSignal> cancel_ = std::make_shared<Orvex::NamedPipeIO::CancelSignal>();
  std::unique_ptr<Orvex::NamedPipeIO> server_;
};

}  // namespace CorvaneTest
