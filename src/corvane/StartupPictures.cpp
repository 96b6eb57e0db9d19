/*
 * Fetches the splash and overlay pictures, each in a thread body that talks to the application
 * only through StartupPicturesHost. The splash falls back in steps, from the web to the cached
 * copy to the built-in resource, so a failed download still gives a picture. The overlay has no
 * fallback: a missing address, a dismissed message or undecodable bytes end its worker without a
 * message. In both, the result is stored before the message is posted, because the handler of that
 * message takes it from the host.
 */
#include "corvane/StartupPictures.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "corvane/AppFolders.h"
#include "corvane/ProgramResources.h"
#include "foundation/ClientIdentification.h"
#include "output/ImageSaving.h"
#include "platform/HttpGetRequest.h"
#include "platform/Utf.h"

namespace Orvex {

namespace {

std::string ClientText(const std::optional<std::string>& hostVersion) {
  return ClientIdentification("Corvane", "8.0.0", hostVersion);
}

// The last segment of the address's path.
std::string FileName(const std::string& address) {
  if (address.empty()) return DefaultSplashFileName;
  const std::string path = address.substr(0, address.find_first_of("?#"));
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the name.
  // "a/b.jpg?v=2" gives "b.jpg"; a path ending in a slash gives an empty name, which turns the
  // cache off for that address.
  return path.substr(path.rfind('/') + 1);
}

bool Decode(const std::vector<char>& bytes, Image& image) {
  return !bytes.empty() && image.LoadFromMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::shared_ptr<Image> ResourceImage(int id) {
  auto image = std::make_shared<Image>();
  LoadImageFromResource(*image, id, L"PNG");
  return image;
}

}  // namespace

Image FetchSplashFromWeb(const std::optional<std::string>& hostVersion, const std::string& address) {
  Image image;
  std::vector<char> bytes;
  if (!address.empty()) bytes = platform::HttpGetRequest(address, ClientText(hostVersion)).Perform({});
  const std::string name = FileName(address);
  const std::wstring cachePath = name.empty() ? std::wstring() : SplashImagesFolder() + platform::Utf8ToWide(name);
  // Only bytes that decode replace the cached copy, so an error page or a broken download leaves
  // the last good picture in place.
  if (Decode(bytes, image)) {
    if (!cachePath.empty()) SaveImageByExtension(cachePath, image, true, nullptr);
  } else if (!cachePath.empty() && std::filesystem::exists(NativePath(cachePath))) {
    image.LoadFromFile(cachePath, nullptr);
  }
  return image;
}

void FetchSplashImage(StartupPicturesHost& host, const std::string& address) {
  try {
    if (!host.IsSplashShown()) return;
    const std::optional<std::string> hostVersion = host.GetSketchUpVersion();
    auto splash = std::make_shared<Image>(FetchSplashFromWeb(hostVersion, address));
    if (!splash->IsValid()) {
      splash = std::make_shared<Image>();
      LoadImageFromResource(*splash, ResourceId::SplashPicture, L"JPG");
    }
    host.StoreSplashImage(std::move(splash));
    host.Post(AppThreadMessage::SplashDone);
  } catch (...) {
    // An exception leaving a thread's function would end the process through std::terminate, so it
    // is handed to the host instead.
    host.OnUnrecoverableError(std::current_exception());
  }
}

void FetchOverlayImages(StartupPicturesHost& host, const std::string& address) {
  try {
    if (address.empty()) return;
    platform::HttpGetRequest request(address, ClientText(host.GetSketchUpVersion()));
    const std::string header = request.LastModified();
    // The header is ASCII; each byte becomes one character, as the stored text was made.
    const std::wstring lastModified(header.begin(), header.end());
    const std::wstring dismissed = host.ReadOverlayTime();
    // Compared before the picture is requested, so a dismissed message costs no download. An empty
    // stored time never counts as a match, even when the header is empty too.
    if (!dismissed.empty() && dismissed == lastModified) return;

    const std::vector<char> bytes = request.Perform({});
    if (bytes.empty()) return;
    Canvas::OverlaySet overlay;
    overlay.picture = std::make_shared<Image>();
    if (!Decode(bytes, *overlay.picture)) return;
    overlay.topRightNormal = ResourceImage(ResourceId::CloseButton);
    overlay.topRightPressed = ResourceImage(ResourceId::CloseButtonPressed);
    overlay.topRightHover = ResourceImage(ResourceId::CloseButtonHover);
    overlay.bottomLeftNormal = ResourceImage(ResourceId::DontShowAgain);
    overlay.bottomLeftPressed = ResourceImage(ResourceId::DontShowAgainTicked);
    overlay.bottomLeftHover = ResourceImage(ResourceId::DontShowAgainTickedHover);
    host.StoreOverlayImages(overlay, lastModified);
    host.Post(AppThreadMessage::OverlayReady);
  } catch (...) {
    host.OnUnrecoverableError(std::current_exception());
  }
}

}  // namespace Orvex
