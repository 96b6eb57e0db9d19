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

VALUE ExportSectionPlane(VALUE, VALUE coefficients, VALUE itemId) {
  rb_check_type(coefficients, T_ARRAY);
  if (RARRAY_LEN(coefficients) != 4)
    return MakeRubyError("CVSectionPlaneError", "SectionPlane is not a 4-coefficient array").Finish();
  const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(itemId));
  float abcd[4];
  for (long i = 0; i < 4; ++i) abcd[i] = Orvex::RubyFloat(rb_ary_entry(coefficients, i));
  const RubyOutcome outcome =
      SendRecord<Orvex::Interface::SectionPlane>("Error exporting section plane", [&](auto& plane) {
        plane.address = address;
        plane.a = abcd[0];
        plane.b = abcd[1];
        plane.c = abcd[2];
        plane.d = abcd[3];
      });
  return outcome.Finish();
}

VALUE ActivateSectionPlane(VALUE, VALUE itemId) {
  const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(itemId));
  const RubyOutcome outcome = SendRecord<Orvex::Interface::ActivateSectionPlane>(
      "Error activating section plane", [&](auto& record) { record.address = address; });
  return outcome.Finish();
}

VALUE SetSectionPlanesEnabled(VALUE, VALUE enabled) {
  const RubyOutcome outcome = SendRecord<Orvex::Interface::SectionPlanesEnabled>(
      "Error enabling section planes", [&](auto& record) { record.enabled = enabled == Qtrue; });
  return outcome.Finish();
}

class RubySectionPlane final : public Vexmod::CorvaneModuleExtension {
 public:
  RubySectionPlane() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubySectionPlane) {}
  void DefineMethods(VALUE submodule) override {
    rb_define_singleton_method(submodule, "ExportSectionPlane", ExportSectionPlane, 2);
    rb_define_singleton_method(submodule, "ActivateSectionPlane", ActivateSectionPlane, 1);
    rb_define_singleton_method(submodule, "SetSectionPlanesEnabled", SetSectionPlanesEnabled, 1);
  }
};

const RubySectionPlane Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
