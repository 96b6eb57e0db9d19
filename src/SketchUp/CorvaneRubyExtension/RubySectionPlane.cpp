// Section planes: export, activation and the global switch.
#include <memory>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/RubyExporter.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace CorvaneRubyExtension {
namespace {

// Turns three Ruby calls into records sent to the renderer: a plane's coefficients, the id of the
// plane to activate, and the switch for all planes. Each call runs inside RubyMethod, converts its
// Ruby arguments first and then has SendRecord fill and send one record, with the error text for
// that call. The extension class at the end binds the functions to their Ruby names.
VALUE ExportSectionPlane(VALUE, VALUE coefficients, VALUE itemId) {
  return RubyMethod([coefficients, itemId] {
    // RARRAY_LEN is valid on a real Array alone, so the type check must come first; its raise
    // happens inside Protect.
    CorvaneRubyExtension::Protect([coefficients] { rb_check_type(coefficients, T_ARRAY); });
    if (RARRAY_LEN(coefficients) != 4)
      return MakeRubyError("CVSectionPlaneError", "SectionPlane is not a 4-coefficient array");
    // Keeps the low 32 bits of the id: 3000000000 is sent as -1294967296.
    const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(itemId));
    float abcd[4];
    // All four coefficients are converted before SendRecord starts, so a failed conversion leaves
    // no half-filled record.
    for (long i = 0; i < 4; ++i) abcd[i] = Orvex::RubyFloat(rb_ary_entry(coefficients, i));
    return SendRecord<Orvex::Interface::SectionPlane>("Error exporting section plane", [&](auto& plane) {
      plane.address = address;
      plane.a = abcd[0];
      plane.b = abcd[1];
      plane.c = abcd[2];
      plane.d = abcd[3];
    });
  });
}

VALUE ActivateSectionPlane(VALUE, VALUE itemId) {
  return RubyMethod([itemId] {
    const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(itemId));
    return SendRecord<Orvex::Interface::ActivateSectionPlane>("Error activating section plane",
                                                              [&](auto& record) { record.address = address; });
  });
}

VALUE SetSectionPlanesEnabled(VALUE, VALUE enabled) {
  return RubyMethod([enabled] {
    // Compares with Ruby's true itself: 1 or "yes", truthy in Ruby, switch the planes off just as
    // nil does.
    return SendRecord<Orvex::Interface::SectionPlanesEnabled>("Error enabling section planes",
                                                              [&](auto& record) { record.enabled = enabled == Qtrue; });
  });
}

class RubySectionPlane final : public Vexmod::CorvaneModuleExtension {
 public:
  RubySectionPlane() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubySectionPlane) {}
  void DefineMethods(VALUE submodule) override {
    // The count leaves out self, so 2 matches a function with three VALUE parameters.
    rb_define_singleton_method(submodule, "ExportSectionPlane", ExportSectionPlane, 2);
    rb_define_singleton_method(submodule, "ActivateSectionPlane", ActivateSectionPlane, 1);
    rb_define_singleton_method(submodule, "SetSectionPlanesEnabled", SetSectionPlanesEnabled, 1);
  }
};

const RubySectionPlane Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
