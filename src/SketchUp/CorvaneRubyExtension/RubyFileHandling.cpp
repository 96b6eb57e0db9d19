// The installation's folder, file tests, folders and the loading of the product's scripts.
#include <filesystem>
#include <set>
#include <system_error>

#include "CorvaneRubyExtension/PluginFolder.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "corvane/AppFolders.h"

namespace CorvaneRubyExtension {
namespace {

// Anything at the path, a folder included; a failed test counts as nothing.
bool Exists(const std::string& utf8Path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(Orvex::NativePath(Utf8ToWide(utf8Path)), error));
}

// The scripts handed to the host so far, by full path; a failed load stays in.
std::set<std::string>& LoadedScriptsSet() {
  static std::set<std::string> loaded;
  return loaded;
}

// Sketchup.load(path): the host's own load error is raised again unchanged.
VALUE HostLoad(VALUE path) {
  return Protect([path] {
    const VALUE sketchup = rb_const_get(rb_cObject, rb_intern("Sketchup"));
    return rb_funcall(sketchup, rb_intern("load"), 1, path);
  });
}

VALUE InstallationPath(VALUE) {
  return RubyMethod([] { return RubyText(PluginFolder()); });
}

VALUE CorvaneFileExist(VALUE, VALUE path) {
  return RubyMethod([path]() mutable {
    RequireString(path);
    return Exists(StringBytes(path)) ? Qtrue : Qfalse;
  });
}

VALUE Require(VALUE, VALUE name) {
  return RubyMethod([name]() mutable {
    RequireString(name);
    const std::string base = PluginFolder() + "/";
    try {
      const std::string stem = base + StringBytes(name);
      const std::string path = Exists(stem + ".rbs") ? stem + ".rbs" : stem + ".rb";
      if (!LoadedScriptsSet().insert(path).second) return RubyOutcome::FromValue(Qnil);
      return RubyOutcome::FromValue(HostLoad(RubyText(path)));
    } catch (const std::exception& failure) {
      return MakeRubyError("CVFileAccessError", failure.what());
    }
  });
}

VALUE MakeDirectory(VALUE, VALUE path) {
  return RubyMethod([path]() mutable {
    RequireString(path);
    try {
      const bool created = std::filesystem::create_directory(Orvex::NativePath(Utf8ToWide(StringBytes(path))));
      return RubyOutcome::FromValue(created ? Qtrue : Qfalse);
    } catch (const std::exception& failure) {
      return MakeRubyError("CVFileAccessError", failure.what());
    }
  });
}

class RubyFileHandling final : public Vexmod::CorvaneModuleExtension {
 public:
  RubyFileHandling() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubyFileHandling) {}
  void DefineMethods(VALUE submodule) override {
    rb_define_singleton_method(submodule, "InstallationPath", InstallationPath, 0);
    rb_define_singleton_method(submodule, "CorvaneFileExist", CorvaneFileExist, 1);
    rb_define_singleton_method(submodule, "Require", Require, 1);
    rb_define_singleton_method(submodule, "MakeDirectory", MakeDirectory, 1);
  }
};

const RubyFileHandling Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
