#pragma once
// Test support: a client in the test's own process that streams messages to a running renderer
// program over its socket, as the extension does, and keeps the status texts until Result.
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interface/NamedPipeIO.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/commands/ReplyMessages.h"
#include "platform/Utf.h"

namespace testing_support {

using Messages = std::vector<std::shared_ptr<Orvex::Interface::Subclassable>>;

struct StreamAnswer {
  bool connected = false;
  bool result = false;  // Result arrived before the connection ended
  std::string status;   // the status texts, one a line
};

// Connects to the instance's socket in runtimeFolder (the renderer's XDG_RUNTIME_DIR), writes
// the messages and reads until Result, the end of the connection or the time limit.
inline StreamAnswer StreamMessages(const std::filesystem::path& runtimeFolder, const std::string& instance,
                                   const Messages& messages, std::chrono::seconds limit) {
  ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
  auto cancel = std::make_shared<Orvex::NamedPipeIO::CancelSignal>();
  std::mutex mutex;
  std::condition_variable stopped;
  bool stop = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!stopped.wait_for(lock, limit, [&] { return stop; })) (*cancel)();
  });
  StreamAnswer answer;
  try {
    Orvex::NamedPipeIO connection(Orvex::NamedPipeIO::Role::Client, cancel, platform::Utf8ToWide(instance));
    answer.connected = true;
    for (const auto& message : messages) connection.WriteMessage(message);
    connection.Flush();
    for (;;) {
      std::shared_ptr<Orvex::Interface::Subclassable> message;
      Orvex::Interface::SerializeMessage(message, connection.Input());
      if (const auto* text = dynamic_cast<const Orvex::Interface::StatusMessage*>(message.get()))
        answer.status += text->text + "\n";
      if (dynamic_cast<const Orvex::Interface::Result*>(message.get())) {
        answer.result = true;
        break;
      }
    }
  } catch (...) {
    // The connection ended, or the time limit cancelled it.
  }
  {
    const std::lock_guard lock(mutex);
    stop = true;
  }
  stopped.notify_all();
  watchdog.join();
  return answer;
}

}  // namespace testing_support
