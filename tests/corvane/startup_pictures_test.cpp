// The start-up picture workers against a loopback server: the splash from the web, then the
// cached copy, then the built-in picture; the overlay only when its Last-Modified text is not
// the dismissed one, fetched with the second GET; the client text they send; and the built-in
// pictures themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "corvane/AppFolders.h"
#include "corvane/ProgramResources.h"
#include "corvane/StartupPictures.h"
#include "foundation/ClientIdentification.h"
#include "output/ImageSaving.h"
#include "platform/LoopbackHttpServer.h"
#include "platform/ScratchFolder.h"

namespace {

using Orvex::AppThreadMessage;
using testing_support::LoopbackHttpServer;
using testing_support::OkHead;
using testing_support::RefusedUrl;
using testing_support::ScopedEnvironmentVariable;
using testing_support::ScratchFolder;
using testing_support::SendAll;

// Plain fields without a lock are enough: the tests call the fetch functions directly and look at
// the results once they return.
class RecordingHost final : public Orvex::StartupPicturesHost {
 public:
  bool IsSplashShown() const override { return splashShown; }
  const std::optional<std::string>& GetSketchUpVersion() const override { return hostVersion; }
  void StoreSplashImage(std::shared_ptr<Image> image) override { splash = std::move(image); }
  void StoreOverlayImages(const Orvex::Canvas::OverlaySet& set, const std::wstring& modified) override {
    overlay = set;
    lastModified = modified;
  }
  std::wstring ReadOverlayTime() const override { return overlayTime; }
  void Post(AppThreadMessage message) override { posted.push_back(message); }
  void OnUnrecoverableError(std::exception_ptr) override { failed = true; }

  // On by default, because a fetch for a splash that is no longer shown does nothing.
  bool splashShown = true;
  // Empty means the version is not known, and the client text then leaves that part out.
  std::optional<std::string> hostVersion;
  std::wstring overlayTime;
  std::shared_ptr<Image> splash;
  // Optional, so that a test can tell "never stored" from a stored set.
  std::optional<Orvex::Canvas::OverlaySet> overlay;
  std::wstring lastModified;
  std::vector<AppThreadMessage> posted;
  bool failed = false;
};

// The bytes of a width x height PNG.
std::string PngBytes(const ScratchFolder& scratch, std::uint32_t width, std::uint32_t height) {
  // Each call overwrites the same file; the bytes are read back at once, so callers never share
  // it.
  const auto path = scratch / "fixture.png";
  EXPECT_TRUE(Orvex::SaveImageByExtension(path.wstring(), Image(width, height), true, nullptr));
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Width and height as one value, so a single comparison checks both and a failure prints both.
std::pair<std::uint32_t, std::uint32_t> Size(const Image& image) { return {image.GetWidth(), image.GetHeight()}; }

class StartupPictures : public testing::Test {
 protected:
  // Must stay first: the two members below are initialised from it.
  ScratchFolder scratch;
  // Sends the program's data folder into the scratch folder, so each test starts without a cached
  // splash and leaves the user's own data alone.
  ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  const std::string picture = PngBytes(scratch, 16, 8);
  RecordingHost host;
};

TEST_F(StartupPictures, TheSplashComesFromTheWebThenTheCachedCopyThenTheBuiltInPicture) {
  // The sizes differ so that the size alone tells which picture was stored.
  const std::pair<std::uint32_t, std::uint32_t> builtIn{720, 405}, fetched{16, 8};
  enum class Cache { Kept, Removed, Broken };
  // The addresses used below, /pictures/splash.png and /splash.png, both lead to this one cached
  // file.
  const std::filesystem::path cache = Orvex::NativePath(Orvex::SplashImagesFolder() + L"splash.png");
  // Each step runs on the cache the earlier steps left.
  const struct {
    const char* name;
    std::optional<std::string> answer;  // none: the port refuses
    // Done to the cached file just before the fetch.
    Cache cache;
    std::pair<std::uint32_t, std::uint32_t> size;
  } steps[] = {
      {"offline, first start", std::nullopt, Cache::Kept, builtIn},
      {"an empty answer, no cache", OkHead(0), Cache::Kept, builtIn},
      {"a picture that does not decode, no cache", OkHead(4) + "junk", Cache::Kept, builtIn},
      {"fetched", OkHead(picture.size()) + picture, Cache::Kept, fetched},
      {"offline after a fetch", std::nullopt, Cache::Kept, fetched},
      {"a shorter body than announced", OkHead(picture.size() + 1) + picture, Cache::Kept, fetched},
      {"offline, cache removed", std::nullopt, Cache::Removed, builtIn},
      {"offline, cached copy unreadable", std::nullopt, Cache::Broken, builtIn},
  };
  // The order matters. The first three steps must leave no cache, or the next would not get 720 x
  // 405. "fetched" writes it, and the following two still get 16 x 8. The seventh removes it, and
  // the eighth puts junk in its place, which does not decode and so falls through to the built-in
  // picture.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.cache == Cache::Removed) std::filesystem::remove(cache);
    // The temporary stream closes at the end of this statement, so the junk is on disk before the
    // fetch reads it.
    if (step.cache == Cache::Broken) std::ofstream(cache, std::ios::binary) << "junk";
    std::optional<LoopbackHttpServer> server;
    // Without an answer no server is started and the address below is one that refuses the
    // connection.
    if (step.answer) server.emplace([&](int fd, const std::string&) { SendAll(fd, *step.answer); });
    // A new host for each step, hiding the fixture's, so that the messages of earlier steps do not
    // add up.
    RecordingHost host;
    Orvex::FetchSplashImage(host, server ? server->Url("/pictures/splash.png") : RefusedUrl("/splash.png"));
    ASSERT_TRUE(host.splash);
    EXPECT_TRUE(host.splash->IsValid());
    EXPECT_EQ(step.size, Size(*host.splash));
    // Posted exactly once wherever the picture came from, a failed download included.
    EXPECT_EQ(std::vector{AppThreadMessage::SplashDone}, host.posted);
    EXPECT_FALSE(host.failed);
  }
}

TEST_F(StartupPictures, NoSplashIsFetchedOnceItIsTakenDown) {
  LoopbackHttpServer server([&](int fd, const std::string&) { SendAll(fd, OkHead(picture.size()) + picture); });
  host.splashShown = false;
  Orvex::FetchSplashImage(host, server.Url("/splash.png"));
  EXPECT_FALSE(host.splash);
  EXPECT_TRUE(host.posted.empty());
  // The server would have answered with a good picture, so the zero shows that the fetch stopped
  // before asking.
  EXPECT_EQ(0, server.Requests());
}

TEST_F(StartupPictures, TheOverlayIsShownUnlessItsLastModifiedTextWasDismissed) {
  const std::string stamp = "Wed, 21 Oct 2015 07:28:00 GMT";
  // Widening character by character works because the stamp is plain ASCII.
  const std::wstring wideStamp(stamp.begin(), stamp.end());
  const std::string withStamp = OkHead(picture.size(), "Last-Modified: " + stamp + "\r\n") + picture;
  const struct {
    const char* name;
    std::string answer;
    std::wstring overlayTime;
    // 1 means the fetch stopped after comparing the header; 2 means it went on to get the picture,
    // even if that then proved unusable.
    int requests;
    bool shown;
  } cases[] = {
      {"dismissed", withStamp, wideStamp, 1, false},
      {"dismissed in another case", withStamp, L"wed, 21 oct 2015 07:28:00 gmt", 2, true},
      {"a newer message", withStamp, L"Tue, 20 Oct 2015 07:28:00 GMT", 2, true},
      {"never dismissed", withStamp, L"", 2, true},
      {"no Last-Modified header", OkHead(picture.size()) + picture, wideStamp, 2, true},
      {"an empty answer", OkHead(0), L"", 2, false},
      {"a picture that does not decode", OkHead(4) + "junk", L"", 2, false},
      {"more bytes than announced", OkHead(4) + picture, L"", 2, false},
  };
  // The dismissed text is compared exactly and not as a date: the same moment in lower case is
  // shown again. An answer without the header never matches, so it is shown too. With 4 bytes
  // announced and a whole PNG sent, only the first four count, and they do not decode.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server([&](int fd, const std::string&) { SendAll(fd, c.answer); });
    RecordingHost host;
    host.overlayTime = c.overlayTime;
    Orvex::FetchOverlayImages(host, server.Url("/overlay.png"));
    EXPECT_EQ(c.requests, server.Requests());
    EXPECT_FALSE(host.failed);
    // A picture that is not shown leaves no trace: nothing stored, no message and no error.
    if (!c.shown) {
      EXPECT_FALSE(host.overlay);
      EXPECT_TRUE(host.posted.empty());
      continue;
    }
    EXPECT_EQ(std::vector{AppThreadMessage::OverlayReady}, host.posted);
    ASSERT_TRUE(host.overlay);
    // Without the header an empty text is stored, not the one dismissed earlier.
    EXPECT_EQ(c.answer.find("Last-Modified") == std::string::npos ? L"" : wideStamp, host.lastModified);
    const Orvex::Canvas::OverlaySet& set = *host.overlay;
    ASSERT_TRUE(set.picture);
    EXPECT_EQ(std::make_pair(16u, 8u), Size(*set.picture));
    EXPECT_EQ(0, set.bottomMargin);
    // The buttons come with the set although the server sends only the picture.
    for (const auto& button : {set.topRightNormal, set.topRightPressed, set.topRightHover}) {
      ASSERT_TRUE(button);
      EXPECT_EQ(std::make_pair(27u, 27u), Size(*button));
    }
    for (const auto& box : {set.bottomLeftNormal, set.bottomLeftPressed, set.bottomLeftHover}) {
      ASSERT_TRUE(box);
      EXPECT_EQ(std::make_pair(205u, 28u), Size(*box));
    }
    // The three looks of each button differ.
    EXPECT_NE(set.topRightNormal->GetPixels(), set.topRightPressed->GetPixels());
    EXPECT_NE(set.topRightPressed->GetPixels(), set.topRightHover->GetPixels());
    EXPECT_NE(set.bottomLeftNormal->GetPixels(), set.bottomLeftPressed->GetPixels());
    EXPECT_NE(set.bottomLeftPressed->GetPixels(), set.bottomLeftHover->GetPixels());
  }
}

TEST_F(StartupPictures, AnOfflineStartShowsNoOverlay) {
  // Unlike the splash, the overlay has nothing to fall back on, and a refused connection does not
  // count as an unrecoverable error.
  Orvex::FetchOverlayImages(host, RefusedUrl("/overlay.png"));
  EXPECT_FALSE(host.overlay);
  EXPECT_TRUE(host.posted.empty());
  EXPECT_FALSE(host.failed);
}

// No address is set by default: nobody is asked, the cached copy or the built-in picture shows,
// and there is no overlay.
TEST_F(StartupPictures, WithoutAnAddressNothingIsFetched) {
  // Has to run before the cached file is written below, so that only the built-in picture is left
  // to find.
  RecordingHost first;
  Orvex::FetchSplashImage(first, "");
  ASSERT_TRUE(first.splash);
  EXPECT_EQ(std::make_pair(720u, 405u), Size(*first.splash));

  const std::filesystem::path cache =
      Orvex::NativePath(Orvex::SplashImagesFolder() + L"splash.jpg");
  // The extension in the path makes this a JPEG; its 16 x 8 size sets it apart from the built-in
  // 720 x 405.
  ASSERT_TRUE(Orvex::SaveImageByExtension(cache.wstring(), Image(16, 8), true, nullptr));
  RecordingHost cached;
  Orvex::FetchSplashImage(cached, "");
  ASSERT_TRUE(cached.splash);
  EXPECT_EQ(std::make_pair(16u, 8u), Size(*cached.splash));
  // The splash is announced as done even though nobody was asked for it.
  EXPECT_EQ(std::vector{AppThreadMessage::SplashDone}, cached.posted);

  // An empty address simply means no overlay; it is not treated like a malformed one, which sets
  // the failed flag.
  Orvex::FetchOverlayImages(host, "");
  EXPECT_FALSE(host.overlay);
  EXPECT_TRUE(host.posted.empty());
  EXPECT_FALSE(host.failed);
}

TEST_F(StartupPictures, BothFetchesNameTheProgramAndTheHostVersionWhenKnown) {
  const std::string os = Orvex::OsVersionText();
  const struct {
    std::optional<std::string> hostVersion;
    std::string agent;
  } cases[] = {
      {"15.3.329", "Corvane/8.0.0 (Linux " + os + "; SketchUp 15.3.329)"},
      {std::nullopt, "Corvane/8.0.0 (Linux " + os + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agent);
    LoopbackHttpServer server([&](int fd, const std::string&) { SendAll(fd, OkHead(picture.size()) + picture); });
    RecordingHost host;
    host.hostVersion = c.hostVersion;
    Orvex::FetchSplashImage(host, server.Url("/splash.png"));
    Orvex::FetchOverlayImages(host, server.Url("/overlay.png"));
    const std::vector<std::string> heads = server.Heads();
    // One GET for the splash and two for the overlay. The new host has no dismissed text, so the
    // overlay's second GET takes place.
    ASSERT_EQ(3u, heads.size());
    // The line breaks on both sides make the search match the whole header line, so text added
    // after the closing bracket would fail.
    for (const std::string& head : heads)
      EXPECT_NE(std::string::npos, head.find("\r\nUser-Agent: " + c.agent + "\r\n")) << head;
  }
}

TEST_F(StartupPictures, AnUnusableAddressIsAnUnrecoverableError) {
  // An address that can never work is reported as an error instead of falling back: even the
  // splash posts no SplashDone here, as it does when the port refuses.
  Orvex::FetchSplashImage(host, "ftp://127.0.0.1/splash.png");
  Orvex::FetchOverlayImages(host, "not an address");
  EXPECT_TRUE(host.failed);
  EXPECT_TRUE(host.posted.empty());
}

TEST(ProgramResources, EachBuiltInPictureDecodesToItsSize) {
  const struct {
    // A picture is found by number and type together, so each row gives both.
    int id;
    const wchar_t* type;
    std::uint32_t width, height;
  } pictures[] = {
      {128, L"PNG", 32, 32},   {133, L"JPG", 720, 405}, {134, L"PNG", 27, 27},  {136, L"PNG", 27, 27},  {137, L"PNG", 27, 27},
      {135, L"PNG", 205, 28},  {138, L"PNG", 205, 28}, {139, L"PNG", 205, 28},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.id);
    Image image;
    ASSERT_TRUE(Orvex::LoadImageFromResource(image, p.id, p.type));
    EXPECT_EQ(std::make_pair(p.width, p.height), Size(image));
  }
}

TEST(ProgramResources, AnUnknownIdOrTypeFindsNothing) {
  const struct {
    int id;
    const wchar_t* type;
  } missing[] = {{133, L"PNG"}, {134, L"JPG"}, {140, L"PNG"}, {132, L"JPG"}};
  for (const auto& m : missing) {
    Image image;
    EXPECT_FALSE(Orvex::FindProgramResource(m.id, m.type)) << m.id;
    EXPECT_FALSE(Orvex::LoadImageFromResource(image, m.id, m.type)) << m.id;
    // A failed load must leave the image invalid, so a caller cannot mistake it for a picture.
    EXPECT_FALSE(image.IsValid());
  }
}

}  // namespace
