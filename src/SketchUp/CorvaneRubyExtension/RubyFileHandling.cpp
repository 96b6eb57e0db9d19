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

VALUE ProtectedHostLoad(VALUE path) {
  const VALUE sketchup = rb_const_get(rb_cObject, rb_intern("Sketchup"));
  return rb_funcall(sketchup, rb_intern("load"), 1, path);
}

VALUE InstallationPath(VALUE) { return RubyText(PluginFolder()); }

VALUE CorvaneFileExist(VALUE, VALUE path) {
  RequireString(path);
  return Exists(StringBytes(path)) ? Qtrue : Qfalse;
}

VALUE Require(VALUE, VALUE name) {
  RequireString(name);
  // Before any native object: may raise the interpreter's error.
  VALUE base = RubyText(PluginFolder() + "/");
  const RubyOutcome outcome = [&] {
    try {
      const std::string stem = StringBytes(base) + StringBytes(name);
      const std::string path = Exists(stem + ".rbs") ? stem + ".rbs" : stem + ".rb";
      if (!LoadedScriptsSet().insert(path).second) return RubyOutcome::FromValue(Qnil);
      int state = 0;
      const VALUE result = rb_protect(ProtectedHostLoad, RubyText(path), &state);
      return state == 0 ? RubyOutcome::FromValue(result) : RubyOutcome::FromJumpTag(state);
    } catch (const std::exception& failure) {
      return MakeRubyError("CVFileAccessError", failure.what());
    }
  }();
  RB_GC_GUARD(base);
  return outcome.Finish();
}

VALUE MakeDirectory(VALUE, VALUE path) {
  RequireString(path);
  const RubyOutcome outcome = [&] {
    try {
      const bool created = std::filesystem::create_directory(Orvex::NativePath(Utf8ToWide(StringBytes(path))));
      return RubyOutcome::FromValue(created ? Qtrue : Qfalse);
    } catch (const std::exception& failure) {
      return MakeRubyError("CVFileAccessError", failure.what());
    }
  }();
  return outcome.Finish();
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
