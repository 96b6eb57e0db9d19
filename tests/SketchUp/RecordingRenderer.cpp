// A stand-in for the renderer program in the extension's tests: it serves the renderer's
// socket through the renderer's own server thread and writes every message it decodes, one
// line each, to $CORVANE_RECORD_DIR/messages.txt, with a line "batch" after each batch. Its argument vector and working folder go
// to argv.txt. After EndOfData it releases the server's Result; after each Commit it sends the
// status text "Committed <n>". $CORVANE_RECORD_DELAY_MS delays the server's start.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>

#include "MessageText.h"
#include "corvane/ServerThread.h"
#include "interface/MessageTypeRegistry.h"
#include "scene/ChangeList.h"
#include "scene/RenderSideHandshake.h"

namespace {

std::filesystem::path RecordFolder() {
  const char* folder = std::getenv("CORVANE_RECORD_DIR");
  return folder ? folder : ".";
}

class NoHost final : public Orvex::ServerHost {
 public:
  void PostServerStatus() override {}
  void ShowWrongVersion() override {}
  void OnExitRequest() override {}
};

class Recorder final : public Orvex::LocalInterfaceClient {
 public:
  Recorder(Orvex::StatusReporter& status, const std::filesystem::path& file) : status_(status), out_(file) {}

  void SubmitChanges(std::unique_ptr<Orvex::ChangeList> changes) override {
    static const auto& registry = Orvex::Interface::MessageTypeRegistry::Instance();
    static const std::int32_t endOfData = registry.IndexOf(typeid(Orvex::Interface::EndOfData));
    static const std::int32_t commit = registry.IndexOf(typeid(Orvex::Interface::Commit));
    bool ended = false;
    while (changes->HasChanges()) {
      const auto message = changes->PopNext();
      out_ << CorvaneTest::MessageText(*message) << std::endl;
      if (message->typeIndex == commit) status_.OnProgress(L"Committed " + std::to_wstring(++commits_), 0);
      ended = ended || message->typeIndex == endOfData;
    }
    // One batch is what the server read without a pause.
    out_ << "batch" << std::endl;
    if (ended) Orvex::SignalRenderSide();
  }

 private:
  Orvex::StatusReporter& status_;
  std::ofstream out_;
  int commits_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = RecordFolder();
  {
    std::ofstream arguments(folder / "argv.txt.part");
    arguments << ::getpid() << '\n' << std::filesystem::current_path().string() << '\n';
    for (int i = 0; i < argc; ++i) arguments << argv[i] << '\n';
  }
  std::filesystem::rename(folder / "argv.txt.part", folder / "argv.txt");

  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);

  if (const char* delay = std::getenv("CORVANE_RECORD_DELAY_MS")) {
    const int milliseconds = std::atoi(delay);
    const timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    if (sigtimedwait(&quit, nullptr, &wait) > 0) return 0;
  }

  NoHost host;
  Orvex::StatusReporter status;
  Recorder recorder(status, folder / "messages.txt");
  Orvex::ServerThread server(host, recorder, status, L"", false);
  server.Start();
  // Announced only once the socket takes clients.
  for (int i = 0; i < 1000 && !server.WaitingForClient(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::ofstream(folder / "serving.txt") << "serving\n";

  int signal = 0;
  sigwait(&quit, &signal);
  server.Stop();
  Orvex::SignalRenderSide();
  server.Join(std::chrono::seconds(10));
  return 0;
}
