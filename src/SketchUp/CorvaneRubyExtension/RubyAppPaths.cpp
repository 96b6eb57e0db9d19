// The product's folders, and the extension's own temporary folder.
#include "CorvaneRubyExtension/ExtensionTemporaryFolder.h"
#include "CorvaneRubyExtension/PreviewInstance.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "corvane/AppFolders.h"

namespace CorvaneRubyExtension {
namespace {

VALUE ApplicationTemporaryDirectory(VALUE) {
  return RubyMethod([] {
    try {
      // Nothing is cached: each call checks the folder again and makes it anew if it has been
      // deleted since.
      return RubyOutcome::FromValue(RubyText(ExtensionTemporaryFolder().string()));
    } catch (const std::exception& failure) {
      // Failures derived from std::exception, such as filesystem_error, reach the script as
      // CVFileAccessError with their own text.
      return MakeRubyError("CVFileAccessError", failure.what());
    }
  });
}

VALUE CorvaneGetTextureCachePath(VALUE, VALUE useInstance) {
  return RubyMethod([useInstance] {
    // Only true itself selects the preview's cache. Other truthy values, such as 1, count as false
    // here. With true but no preview object, the instance name is empty, so the result is the same
    // folder as for false.
    return RubyText(Orvex::TextureCacheFolder(useInstance == Qtrue ? PreviewInstanceName() : std::wstring()));
  });
}

VALUE CorvaneGetLocalProductPath(VALUE) {
  return RubyMethod([] { return RubyText(Orvex::LocalProductFolder()); });
}

VALUE CorvaneGetVintroCachePath(VALUE) {
  return RubyMethod([] { return RubyText(Orvex::VintroCacheFolder()); });
}

VALUE GetCommonAppDataPath(VALUE) {
  return RubyMethod([] { return RubyText(Orvex::CommonAppDataFolder()); });
}

class RubyAppPaths final : public Vexmod::CorvaneModuleExtension {
 public:
  RubyAppPaths() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubyAppPaths) {}
  void DefineMethods(VALUE submodule) override {
    // The three instance methods need the module included or extended; the two singleton methods
    // below are called on the module directly.
    rb_define_method(submodule, "CorvaneGetTextureCachePath", CorvaneGetTextureCachePath, 1);
    rb_define_method(submodule, "CorvaneGetLocalProductPath", CorvaneGetLocalProductPath, 0);
    rb_define_method(submodule, "CorvaneGetVintroCachePath", CorvaneGetVintroCachePath, 0);
    rb_define_singleton_method(submodule, "ApplicationTemporaryDirectory", ApplicationTemporaryDirectory, 0);
    rb_define_singleton_method(submodule, "GetCommonAppDataPath", GetCommonAppDataPath, 0);
  }
};

// Constructed at library load, before Ruby calls Init_, so the constructor only passes on its
// registration order.
const RubyAppPaths Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
