#pragma once
// The two start-up picture workers: the splash picture shown until the first render arrives,
// kept in the splash folder for a start without network, and the overlay message with its
// close button and don't-show-again box, shown only when the server's copy is not the one the
// user dismissed. Each hands its result to the host and posts the host's thread message.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "corvane/AppThreadMessage.h"
#include "output/Image.h"
#include "output/canvas/OverlaySet.h"

namespace Orvex {

// The settings that name where the pictures come from; the last segment of the splash address
// is also the cached copy's name. Both are empty unless the user sets them, and an empty
// address makes no request.
inline constexpr const wchar_t* SplashAddressSetting = L"splashURL";
inline constexpr const wchar_t* OverlayAddressSetting = L"overlayURL";
// The cached copy shown when no splash address is set.
inline constexpr const char* DefaultSplashFileName = "splash.jpg";

// What the workers need of the application object. They call it from their own threads.
class StartupPicturesHost {
 public:
  virtual bool IsSplashShown() const = 0;
  virtual const std::optional<std::string>& GetSketchUpVersion() const = 0;
  virtual void StoreSplashImage(std::shared_ptr<Image> image) = 0;
  virtual void StoreOverlayImages(const Canvas::OverlaySet& overlay, const std::wstring& lastModified) = 0;
  // The stored "overlayTime": the Last-Modified text of the message the user dismissed.
  virtual std::wstring ReadOverlayTime() const = 0;
  virtual void Post(AppThreadMessage message) = 0;
  // An exception that escaped a worker.
  virtual void OnUnrecoverableError(std::exception_ptr error) = 0;

 protected:
  ~StartupPicturesHost() = default;
};

// The picture at `address`, saved over the cached copy in the splash folder when it decodes;
// else the cached copy; else an empty image. An empty address asks nobody and gives the copy
// cached under DefaultSplashFileName.
Image FetchSplashFromWeb(const std::optional<std::string>& hostVersion, const std::string& address);

// Thread bodies. Without an overlay address there is no overlay.
void FetchSplashImage(StartupPicturesHost& host, const std::string& address);
void FetchOverlayImages(StartupPicturesHost& host, const std::string& address);

}  // namespace Orvex
