// GetRenderStatusMessage: the renderer's last status text.
#include "CorvaneRubyExporter/RubyExporter.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"

namespace CorvaneRubyExtension {
namespace {

VALUE GetRenderStatusMessage(VALUE) {
  return RubyMethod([] {
    try {
      // The text is copied into a Ruby String inside the try block, so a failure in either the
      // lookup or the conversion is covered.
      return RubyOutcome::FromValue(RubyText(Orvex::GetExporter().StatusText()));
    } catch (const RubyJump&) {
      // Lets a Ruby error already under way continue; the catch-all below would replace it.
      throw;
    } catch (...) {
      return MakeRubyError("CVUnknownException", "Could not get render status message.");
    }
  });
}

class RenderStatusMessage final : public Vexmod::CorvaneModuleExtension {
 public:
  RenderStatusMessage() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RenderStatusMessage) {}
  void DefineMethods(VALUE submodule) override {
    rb_define_method(submodule, "GetRenderStatusMessage", GetRenderStatusMessage, 0);
  }
};

// Its constructor passes the registration order at library load; the method itself is defined
// later, by DefineMethods.
const RenderStatusMessage Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
