// The hidden preview renderer: its instance and file names, its start (failures included),
// its one process per connection, its stop, and a preview scene rendered by the real program
// into the named image file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "CorvaneRubyExporter/PersistentProcess.h"
#include "CorvaneRubyExporter/PreviewScene.h"
#include "CorvaneRubyExtension/PluginFolder.h"
#include "EmbeddedRuby.h"
#include "corvane/AppFolders.h"
#include "interface/ProtocolErrors.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/OptionMessages.h"
#include "platform/Utf.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Vexmod::PersistentProcess;

// Per-user folders in a scratch folder, and a plug-in tree whose renderer link each test
// points where it needs (the plug-in folder is looked up once per process).
class PreviewWorld {
 public:
  // The environment and folder tree are set up in full before PluginFolder() is called at the end.
  // That lookup happens once per process, so a loader folder set later would not be seen.
  PreviewWorld() {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/corvane-preview-XXXXXX";
    scratch_ = ::mkdtemp(pattern);
    // Only the first entry names std::pair; the bare braces after it take the type deduced from
    // that one. Each folder gets mode 0700, which the XDG specification demands of the runtime
    // folder.
    for (const auto& [variable, folder] : {std::pair{"XDG_RUNTIME_DIR", "runtime"}, {"XDG_DATA_HOME", "data"},
                                           {"XDG_CONFIG_HOME", "config"}, {"HOME", "home"}, {"TMPDIR", "temp"}}) {
      fs::create_directories(scratch_ / folder);
      ::chmod((scratch_ / folder).c_str(), 0700);
      ::setenv(variable, (scratch_ / folder).c_str(), 1);
    }
    ::unsetenv("DISPLAY");
    fs::create_directories(scratch_ / "loader/Corvane/Plugins");
    fs::create_directories(scratch_ / "loader/Corvane/x64/8.0.0");
    CorvaneTest::Eval("module Corvane; LOADER_DIR = '" + (scratch_ / "loader").string() + "'; end");
    CorvaneRubyExtension::PluginFolder();
  }
  // Runs at program exit, since the one object is a static. remove_all deletes a symbolic link
  // itself and does not follow it, so the real renderer that the link may point to stays.
  ~PreviewWorld() { fs::remove_all(scratch_); }

  // Repoints the renderer link. create_symlink fails on a name that exists, so the old link goes
  // first; on the first call there is none, and remove then just returns false.
  void UseRenderer(const fs::path& target) const {
    const fs::path link = scratch_ / "loader/Corvane/x64/8.0.0/corvane";
    fs::remove(link);
    fs::create_symlink(target, link);
  }
  const fs::path& Scratch() const { return scratch_; }

 private:
  fs::path scratch_;
};

// Built on the first call and shared by the tests after it. Each test calls this before it makes a
// PersistentProcess, so that the per-user folders are already redirected; a new test must do the
// same.
const PreviewWorld& World() {
  static const PreviewWorld world;
  return world;
}

// The first parent_path drops the test program's own name and the next two climb two folders:
// /b/tests/SketchUp/t gives /b/corvane.
const fs::path RealRenderer = fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "corvane";

// Polls every 20 ms. The condition is tested before the clock, so it is tried at least once, and a
// change during the last sleep still counts as success.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Needs a started process: Info() is null on an object that never started one.
pid_t RendererPid(const PersistentProcess& preview) { return preview.PlatformSupport().Info()->process->Pid(); }

// An ended process that its parent has not yet waited for keeps its /proc entry with state Z, so
// the state is read as well as the file's presence. The command name stands in parentheses and may
// itself contain some, hence the search for the last one: in "12 (a) b) S 1" the state is two
// characters after it.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  return std::getline(stat, line) && line.substr(line.rfind(')') + 2, 1) != "Z";
}

// The kernel ends each argument with a NUL byte, so splitting there keeps arguments with spaces
// whole and adds no empty one at the end.
std::vector<std::string> CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
  return arguments;
}

TEST(PreviewProcess, NamesItsInstanceAfterTheHostProcess) {
  World();
  const PersistentProcess preview;
  const std::wstring name = L"zevovovor_" + std::to_wstring(::getpid());
  EXPECT_EQ(preview.GetInstanceName(), name);
  EXPECT_TRUE(preview.GetPreviewFileName().empty());
  EXPECT_EQ(Vexmod::PreviewRendererArguments(L"/x/corvane", name),
            (std::vector<std::wstring>{L"/x/corvane", L"--noui", L"--disableskyspec", L"--instance-name", name}));
  // Only the ending is checked, a dot and the instance name; what stands before it is left open.
  EXPECT_TRUE(Orvex::PipeName(name).ends_with(L"." + name));
}

TEST(PreviewProcess, FileNamesTakeTenNamesInTurnAcrossObjects) {
  World();
  PersistentProcess first;
  PersistentProcess second;
  // The one captured digit is the counter compared below.
  const std::wregex form(Orvex::GetUserTempPath() + L"com\\.kivoran\\.Corvane/cvm" + std::to_wstring(::getpid()) +
                         L"v([0-9])\\.tmp\\.jpg");
  std::vector<int> counters;
  std::vector<std::wstring> names;
  for (int i = 0; i < 11; ++i) {
    // Even turns use the first object and odd turns the second, so names[9] comes from the second
    // and names[10] from the first.
    names.push_back((i % 2 ? second : first).NextPreviewFileName());
    std::wsmatch match;
    ASSERT_TRUE(std::regex_match(names.back(), match, form)) << platform::WideToUtf8(names.back());
    counters.push_back(std::stoi(match[1].str()));
  }
  // The first digit is not fixed, because the counter belongs to the process and may already have
  // moved on. Only the step is checked: 8 is followed by 9, and 9 by 0.
  for (int i = 1; i < 11; ++i) EXPECT_EQ(counters[i], (counters[i - 1] + 1) % 10);
  // Ten steps bring the digit back, so the eleventh name repeats the first, and an image lasts at
  // most until its name comes round again.
  EXPECT_EQ(names[10], names[0]);
  // The counter is shared, but each object remembers the last name it handed out itself.
  EXPECT_EQ(first.GetPreviewFileName(), names[10]);
  EXPECT_EQ(second.GetPreviewFileName(), names[9]);
}

TEST(PreviewProcess, ANeverStartedObjectHasNothingToStop) {
  World();
  const auto start = std::chrono::steady_clock::now();
  {
    const PersistentProcess preview;
    EXPECT_FALSE(preview.IsConnected());
    EXPECT_EQ(preview.GetPipe(), nullptr);
    EXPECT_EQ(preview.PlatformSupport().Info(), nullptr);
  }
  // Measured after the inner block so that the destructor is included. The limit lies well below
  // the 2 s that stopping a live renderer may take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(PreviewProcess, AStartThatGetsNoPipeFailsWithoutWaiting) {
  const fs::path plainFile = World().Scratch() / "not-a-program";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // start is tried. The file gets no execute permission.
  std::ofstream(plainFile) << "text\n";
  // A file that cannot run, and a program that ends before it opens any pipe.
  for (const fs::path& renderer : {plainFile, fs::path("/bin/true")}) {
    World().UseRenderer(renderer);
    PersistentProcess preview;
    const auto start = std::chrono::steady_clock::now();
    // Both failures reach the caller as the same exception, and the object is left without a pipe,
    // as if it had never been started.
    EXPECT_THROW(preview.Start(), Orvex::OrvexIOException) << renderer;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << renderer;
    EXPECT_FALSE(preview.IsConnected());
    EXPECT_EQ(preview.GetPipe(), nullptr);
  }
}

TEST(PreviewProcess, OneRendererServesUntilItEndsTheConnection) {
  World().UseRenderer(RealRenderer);
  // Declared outside the block so that the pid can still be checked once the object is destroyed.
  pid_t second = 0;
  {
    PersistentProcess preview;
    // There is no call to Start() here: the first request for the interface starts the renderer,
    // and the next one returns the same object and process.
    Orvex::RemoteInterface* const remote = &preview.GetRemoteInterface();
    const pid_t first = RendererPid(preview);
    EXPECT_EQ(&preview.GetRemoteInterface(), remote);
    EXPECT_EQ(RendererPid(preview), first);
    EXPECT_TRUE(preview.IsConnected());
    const std::vector<std::string> arguments = CommandLine(first);
    // Five are the program path and four options. This must hold before begin() + 1 is used below.
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.end()),
              (std::vector<std::string>{"--noui", "--disableskyspec", "--instance-name",
                                        platform::WideToUtf8(preview.GetInstanceName())}));

    ::kill(first, SIGTERM);
    // The signal only asks the process to end, and the lost connection shows some time later, so
    // it is polled for.
    ASSERT_TRUE(Eventually([&] { return !preview.IsConnected(); }));
    // With the connection gone, the same call starts a new renderer instead of returning the old
    // interface.
    preview.GetRemoteInterface();
    second = RendererPid(preview);
    EXPECT_NE(second, first);
    EXPECT_TRUE(preview.IsConnected());
    EXPECT_FALSE(Alive(first));
  }
  // Stopped with the object: it gets 2 s to end by itself, then it is killed.
  EXPECT_FALSE(Alive(second));
}

TEST(PreviewProcess, ANewStartStopsTheRendererItCanNoLongerReach) {
  World().UseRenderer(RealRenderer);
  PersistentProcess preview;
  preview.Start();
  const pid_t first = RendererPid(preview);
  // Drops the connection but not the process, which runs on with nobody able to reach it.
  preview.ReleaseConnection();
  EXPECT_TRUE(Alive(first));
  // The new start has to end the kept process first; otherwise two renderers of one object would
  // be running.
  preview.GetRemoteInterface();
  EXPECT_FALSE(Alive(first));
  EXPECT_NE(RendererPid(preview), first);
}

bool IsJpeg(const fs::path& file) {
  // A missing file or one shorter than three bytes fails the read and gives false, so this can be
  // polled before the image exists. Only the opening bytes FF D8 FF are checked, not that the
  // image is complete.
  std::ifstream in(file, std::ios::binary);
  char magic[3] = {};
  return in.read(magic, 3) && magic[0] == '\xFF' && magic[1] == '\xD8' && magic[2] == '\xFF';
}

// What the preview render sends, in its order, ending with the save of the next image.
fs::path RenderPreview(PersistentProcess& preview) {
  // Starts the renderer if there is no live connection; a second preview reuses the one already
  // there.
  Orvex::RemoteInterface& remote = preview.GetRemoteInterface();
  remote.Push(std::make_shared<Orvex::Interface::ClearScene>());
  auto exposure = std::make_shared<Orvex::Interface::ExposureControl>();
  exposure->toneMappingEnabled = true;
  exposure->affectsBackground = 0;
  remote.Push(exposure);
  auto colour = std::make_shared<Orvex::Interface::ColourOptions>();
  colour->kind = Orvex::Interface::ColourOptions::GammaKind;
  colour->inputGamma = colour->outputGamma = colour->displayGamma = 2.2f;
  remote.Push(colour);
  auto image = std::make_shared<Orvex::Interface::ImageOptions>();
  image->width = 40;
  image->height = 30;
  remote.Push(image);
  auto material = std::make_shared<Orvex::Interface::Materials::Kiv>();
  material->colour = {0.8f, 0.2f, 0.1f, 1};
  // The numbers are the ray depth, the minimum and maximum samples and the sky samples, in that
  // order.
  PreviewScene::Build(remote, material, 4, 0.25f, 4.0f, 8);
  remote.Push(std::make_shared<Orvex::Interface::Commit>());
  auto save = std::make_shared<Orvex::Interface::SaveImageAs>();
  // Taking the name advances the shared counter, so it is done once and the path is kept in the
  // message for the return value.
  save->path = preview.NextPreviewFileName();
  save->continueApplying = true;
  remote.Push(save);
  // Comes after the last push, so that the save request is not left waiting in a buffer.
  remote.FlushOutput();
  // The image need not exist yet at this point; callers wait for it.
  return Orvex::NativePath(save->path);
}

TEST(PreviewProcess, TheRendererWritesEachPreviewToItsNextName) {
  World().UseRenderer(RealRenderer);
  PersistentProcess preview;
  const fs::path first = RenderPreview(preview);
  // Allows 90 s instead of the default 10 s, since this covers a real render.
  ASSERT_TRUE(Eventually([&] { return IsJpeg(first); }, 90s)) << first;
  const fs::path second = RenderPreview(preview);
  EXPECT_NE(second, first);
  ASSERT_TRUE(Eventually([&] { return IsJpeg(second); }, 90s)) << second;
  // Both went to the one renderer, over the one connection.
  EXPECT_TRUE(preview.IsConnected());
  fs::remove(first);
  fs::remove(second);
}

}  // namespace
