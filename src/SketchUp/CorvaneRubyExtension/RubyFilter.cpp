// CorvaneSendFilterSettings: the pixel reconstruction filter.
#include <memory>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/RubyExporter.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "interface/commands/OptionMessages.h"

namespace CorvaneRubyExtension {
namespace {

// box 0, triangle 1, gaussian 2, any other symbol the Mitchell filter 3; anything but a
// Symbol raises TypeError.
std::int32_t FilterKindFromSymbol(VALUE symbol) {
  // Interned once, on the first call, and kept. Ruby gives one ID per name for the life of the
  // process, so the tests below compare plain integers.
  static const ID box = rb_intern("box");
  static const ID triangle = rb_intern("triangle");
  static const ID gaussian = rb_intern("gaussian");
  // rb_sym2id raises for a non-Symbol, so it runs under Protect and not directly over the native
  // frames.
  const ID kind = Protect([symbol] { return rb_sym2id(symbol); });
  if (kind == box) return 0;
  if (kind == triangle) return 1;
  if (kind == gaussian) return 2;
  // An unknown name is not an error: :mitchell and a misspelt :gausian both give 3.
  return 3;
}

Orvex::Interface::Filter FilterFromRuby(VALUE filter) {
  Orvex::Interface::Filter settings;
  settings.filterType = FilterKindFromSymbol(Orvex::InstanceVariable(filter, "@filter_type"));
  settings.filterSize = Orvex::RubyFloat(Orvex::InstanceVariable(filter, "@filter_size"));
  return settings;
}

VALUE CorvaneSendFilterSettings(VALUE, VALUE filter) {
  return RubyMethod([filter] {
    // Read outside the try block, so a bad attribute keeps its own error and is not reported as a
    // failed send.
    const Orvex::Interface::Filter settings = FilterFromRuby(filter);
    try {
      Orvex::GetExporter().Send(std::make_shared<Orvex::Interface::Filter>(settings));
      return RubyOutcome::FromValue(Qnil);
    } catch (const Orvex::UserCancelledException&) {
      return MakeRubyError("CVUserCancelledException", "User cancelled sending of filter command");
    } catch (const Orvex::OrvexIOException&) {
      return MakeRubyError("CVIOError", "IO Error when sending filter command");
    } catch (const RubyJump&) {
      // Must stand before the catch-all, which would otherwise turn a Ruby jump into
      // CVUnknownException.
      throw;
    } catch (...) {
      return MakeRubyError("CVUnknownException", "Could not send filter command.");
    }
  });
}

class RubyFilter final : public Vexmod::CorvaneModuleExtension {
 public:
  RubyFilter() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubyFilter) {}
  void DefineMethods(VALUE submodule) override {
    rb_define_method(submodule, "CorvaneSendFilterSettings", CorvaneSendFilterSettings, 1);
  }
};

// Constructing this object enters the group in the registry; nothing uses it by name.
const RubyFilter Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
