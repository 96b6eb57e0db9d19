// MD5Transform: the MD5 digest of a string, as 32 lower-case hex digits.
#include "CorvaneRubyExporter/RubyBoundary.h"
#include "CorvaneRubyExtension/Md5.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"

namespace CorvaneRubyExtension {
namespace {

VALUE MD5Transform(VALUE, VALUE text) {
  // Mutable, so that the captured value is a non-const variable inside the body.
  return RubyMethod([text]() mutable {
    RequireString(text);
    return RubyText(DigestToHex(Md5Digest(StringBytes(text))));
  });
}

class RubyMD5 final : public Vexmod::CorvaneModuleExtension {
 public:
  RubyMD5() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubyMD5) {}
  void DefineMethods(VALUE submodule) override {
    // A singleton method is called on the module itself, as
    // Corvane::RubyExtension.MD5Transform(text). The count of 1 leaves out self, the first C++
    // parameter.
    rb_define_singleton_method(submodule, "MD5Transform", MD5Transform, 1);
  }
};

const RubyMD5 Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
