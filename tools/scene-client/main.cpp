// Sends the sample scene to a running renderer and waits for its answer: the renderer's status
// texts are printed as they come; done at Result or when the renderer ends the connection.
// Exit code 0 then, 1 on a failure, 2 when the time limit passed first. With --save-messages the
// scene's messages are written to a file instead (a seed of the change-road fuzz target).
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "interface/MemoryStreams.h"
#include "interface/NamedPipeIO.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/commands/ReplyMessages.h"
#include "platform/Utf.h"
#include "scene-client/SampleScene.h"

namespace {

struct Arguments {
  std::string instanceName;
  std::string savePath;
  scene_client::SampleSceneOptions scene;
  int timeoutSeconds = 120;
};

const char* const Usage =
    "usage: scene-client --image PATH [--instance-name NAME] [--width N] [--height N] [--timeout SECONDS] "
    "[--no-camera] [--save-messages FILE]\n";

template <class T>
bool ParseNumber(const char* text, T& value) {
  const char* end = text + std::strlen(text);
  const auto [rest, error] = std::from_chars(text, end, value);
  return error == std::errc() && rest == end && value > 0;
}

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments arguments;
  bool haveImage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-camera") {
      arguments.scene.withCamera = false;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (option == "--image") {
      arguments.scene.imagePath = platform::Utf8ToWide(value);
      haveImage = true;
    } else if (option == "--save-messages") {
      arguments.savePath = value;
    } else if (option == "--instance-name") {
      arguments.instanceName = value;
    } else if (option == "--width") {
      if (!ParseNumber(value, arguments.scene.width)) return std::nullopt;
    } else if (option == "--height") {
      if (!ParseNumber(value, arguments.scene.height)) return std::nullopt;
    } else if (option == "--timeout") {
      if (!ParseNumber(value, arguments.timeoutSeconds)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (!haveImage) return std::nullopt;
  return arguments;
}

int SaveMessages(const Arguments& arguments) {
  Orvex::MemoryOutput out;
  for (const auto& message : scene_client::SampleSceneMessages(arguments.scene))
    Orvex::Interface::SerializeMessage(message, out);
  std::ofstream file(arguments.savePath, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.Bytes().data()), static_cast<std::streamsize>(out.Bytes().size()));
  if (file.flush()) return 0;
  std::cerr << "scene-client: cannot write " << arguments.savePath << std::endl;
  return 1;
}

// Fires the cancel signal once the time limit has passed, unless stopped first.
class Watchdog {
 public:
  Watchdog(std::shared_ptr<Orvex::NamedPipeIO::CancelSignal> cancel, std::chrono::seconds limit)
      : thread_([this, cancel, limit] {
          std::unique_lock lock(mutex_);
          if (!stopped_.wait_for(lock, limit, [this] { return stop_; })) (*cancel)();
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

// True at Result, false when the connection ended first.
bool AwaitResult(Orvex::NamedPipeIO& connection) {
  for (;;) {
    std::shared_ptr<Orvex::Interface::Subclassable> message;
    try {
      Orvex::Interface::SerializeMessage(message, connection.Input());
    } catch (const Orvex::OrvexIOException&) {
      return false;
    }
    if (const auto* status = dynamic_cast<const Orvex::Interface::StatusMessage*>(message.get()))
      std::cout << status->text << std::endl;
    else if (dynamic_cast<const Orvex::Interface::Result*>(message.get()))
      return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Arguments> arguments = Parse(argc, argv);
  if (!arguments) {
    std::cerr << Usage;
    return 1;
  }
  if (!arguments->savePath.empty()) return SaveMessages(*arguments);
  auto cancel = std::make_shared<Orvex::NamedPipeIO::CancelSignal>();
  const Watchdog watchdog(cancel, std::chrono::seconds(arguments->timeoutSeconds));
  try {
    Orvex::NamedPipeIO connection(Orvex::NamedPipeIO::Role::Client, cancel,
                                  platform::Utf8ToWide(arguments->instanceName));
    for (const auto& message : scene_client::SampleSceneMessages(arguments->scene)) connection.WriteMessage(message);
    connection.Flush();
    const bool result = AwaitResult(connection);
    std::cerr << (result ? "scene-client: Result received" : "scene-client: the renderer ended the connection")
              << std::endl;
    return 0;
  } catch (const Orvex::UserCancelledException&) {
    std::cerr << "scene-client: no answer within " << arguments->timeoutSeconds << " s" << std::endl;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "scene-client: " << error.what() << std::endl;
    return 1;
  }
}
