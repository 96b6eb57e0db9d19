// Sends a scene (the showcase, or the quad with --scene quad) to a running renderer and waits
// for its answer: the renderer's status texts become one progress line (every text as it comes
// with --verbose); done at Result, once the image is saved, or when the renderer ends the
// connection. Exit code 0 then, 1 on a failure, 2 when the time limit passed first. With
// --save-messages the scene's messages are written to a file instead (a seed of the change-road
// fuzz target).
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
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
#include "scene-client/ProgressLine.h"
#include "scene-client/SampleScene.h"
#include "scene-client/ShowcaseScene.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Arguments {
  std::string instanceName;
  std::string savePath;
  std::string imagePath;
  bool quad = false;
  bool verbose = false;
  std::optional<std::uint16_t> width;
  std::optional<std::uint16_t> height;
  std::optional<int> samples;
  scene_client::SampleSceneOptions scene;
  int timeoutSeconds = 120;
};

const char* const Usage =
    "usage: scene-client --image PATH [--scene showcase|quad] [--instance-name NAME] [--width N] [--height N] "
    "[--samples N] [--timeout SECONDS] [--no-camera] [--no-exit] [--verbose] [--save-messages FILE]\n";

template <class T>
bool ParseNumber(const char* text, std::optional<T>& value) {
  const char* end = text + std::strlen(text);
  T number{};
  const auto [rest, error] = std::from_chars(text, end, number);
  if (error != std::errc() || rest != end || number <= 0) return false;
  value = number;
  return true;
}

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments arguments;
  bool haveImage = false;
  std::optional<int> timeout;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-camera") {
      arguments.scene.withCamera = false;
      continue;
    }
    if (option == "--no-exit") {
      arguments.scene.exitAfterSave = false;
      continue;
    }
    if (option == "--verbose") {
      arguments.verbose = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (option == "--image") {
      arguments.imagePath = value;
      haveImage = true;
    } else if (option == "--scene") {
      const std::string scene = value;
      if (scene != "showcase" && scene != "quad") return std::nullopt;
      arguments.quad = scene == "quad";
    } else if (option == "--save-messages") {
      arguments.savePath = value;
    } else if (option == "--instance-name") {
      arguments.instanceName = value;
    } else if (option == "--width") {
      if (!ParseNumber(value, arguments.width)) return std::nullopt;
    } else if (option == "--height") {
      if (!ParseNumber(value, arguments.height)) return std::nullopt;
    } else if (option == "--samples") {
      if (!ParseNumber(value, arguments.samples)) return std::nullopt;
    } else if (option == "--timeout") {
      if (!ParseNumber(value, timeout)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (!haveImage) return std::nullopt;
  if (timeout) arguments.timeoutSeconds = *timeout;
  // The quad is small and takes one sample a pixel; the showcase is made to be looked at.
  scene_client::SampleSceneOptions& scene = arguments.scene;
  scene.width = arguments.width.value_or(arguments.quad ? 160 : 640);
  scene.height = arguments.height.value_or(arguments.quad ? 120 : 360);
  scene.samples = static_cast<float>(arguments.samples.value_or(arguments.quad ? 1 : 16));
  scene.imagePath = platform::Utf8ToWide(arguments.imagePath);
  return arguments;
}

scene_client::Messages SceneMessages(const Arguments& arguments) {
  return arguments.quad ? scene_client::SampleSceneMessages(arguments.scene)
                        : scene_client::ShowcaseSceneMessages(arguments.scene);
}

int SaveMessages(const Arguments& arguments) {
  Orvex::MemoryOutput out;
  for (const auto& message : SceneMessages(arguments)) Orvex::Interface::SerializeMessage(message, out);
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

// The image file's time stamp, none while there is no file.
std::optional<fs::file_time_type> Stamp(const fs::path& path) {
  std::error_code error;
  const fs::file_time_type stamp = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return stamp;
}

constexpr auto SaveLimit = 30s;

// Result can come just before the image is renamed into place: waits, within the limit, for a
// file other than the one there before the scene was sent.
bool AwaitNewImage(const fs::path& path, const std::optional<fs::file_time_type>& before,
                   std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const std::optional<fs::file_time_type> now = Stamp(path);
    if (now && now != before) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// True at Result, false when the connection ended first.
bool AwaitResult(Orvex::NamedPipeIO& connection, const Arguments& arguments, scene_client::ProgressLine& progress) {
  for (;;) {
    std::shared_ptr<Orvex::Interface::Subclassable> message;
    try {
      Orvex::Interface::SerializeMessage(message, connection.Input());
    } catch (const Orvex::OrvexIOException&) {
      return false;
    }
    if (const auto* status = dynamic_cast<const Orvex::Interface::StatusMessage*>(message.get())) {
      if (arguments.verbose)
        std::cout << status->text << std::endl;
      else
        progress.Status(status->text, std::chrono::steady_clock::now());
    } else if (dynamic_cast<const Orvex::Interface::Result*>(message.get())) {
      return true;
    }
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
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(arguments->timeoutSeconds);
  scene_client::ProgressLine progress(std::cout, ::isatty(STDOUT_FILENO) == 1, start);
  const fs::path image = arguments->imagePath;
  const std::optional<fs::file_time_type> before = Stamp(image);
  auto cancel = std::make_shared<Orvex::NamedPipeIO::CancelSignal>();
  const Watchdog watchdog(cancel, std::chrono::seconds(arguments->timeoutSeconds));
  try {
    Orvex::NamedPipeIO connection(Orvex::NamedPipeIO::Role::Client, cancel,
                                  platform::Utf8ToWide(arguments->instanceName));
    for (const auto& message : SceneMessages(*arguments)) connection.WriteMessage(message);
    connection.Flush();
    const bool result = AwaitResult(connection, *arguments, progress);
    if (arguments->verbose)
      std::cerr << (result ? "scene-client: Result received" : "scene-client: the renderer ended the connection")
                << std::endl;
    // Without a camera nothing is rendered, so no image is awaited.
    if (!arguments->scene.withCamera) return 0;
    if (!AwaitNewImage(image, before, std::min(deadline, std::chrono::steady_clock::now() + SaveLimit))) {
      std::cout << std::endl;
      std::cerr << "scene-client: no image was saved at " << arguments->imagePath << std::endl;
      return 1;
    }
    progress.Finish(arguments->imagePath, std::chrono::steady_clock::now());
    return 0;
  } catch (const Orvex::UserCancelledException&) {
    std::cout << std::endl;
    std::cerr << "scene-client: no answer within " << arguments->timeoutSeconds << " s" << std::endl;
    return 2;
  } catch (const std::exception& error) {
    std::cout << std::endl;
    std::cerr << "scene-client: " << error.what() << std::endl;
    return 1;
  }
}
