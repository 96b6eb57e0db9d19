// The scripts' materials sent to the visible renderer: shader materials with their maps,
// double-sided and default materials, and a quick textured material.
#include <memory>
#include <string>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/MaterialDescription.h"
#include "CorvaneRubyExporter/MaterialExport.h"
#include "CorvaneRubyExporter/MaterialRecords.h"
#include "CorvaneRubyExporter/RubyExporter.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace CorvaneRubyExtension {
namespace {

using Orvex::GetExporter;
namespace Interface = Orvex::Interface;

// Reads an id as unsigned and keeps it in the signed form that the records use as address. Ids
// from 2147483648 up turn negative: 4294967295 becomes -1.
std::int32_t Address(VALUE object, const char* name) {
  return static_cast<std::int32_t>(Orvex::RubyUnsigned(Orvex::InstanceVariable(object, name)));
}

// Hands out the counter's present value and then steps it, so each call uses up one id, even if
// the send that follows fails.
std::int32_t NextItemId() { return static_cast<std::int32_t>(Orvex::ClientItemIdCounter++); }

RubyOutcome SendMaterialInstance(const Orvex::MaterialDescription& description) {
  return SendingBody("Send KivZav material error", [&] {
    const auto material = Orvex::MakeKivMaterialFromParams(description);
    GetExporter().Send(material);
    // The parent link names the material by address, so it follows the material itself; the maps
    // come last.
    GetExporter().SendSetParent(0, material->address);
    Orvex::ExportMaterialMaps(description, material, false).SendAllThroughExporter();
    return Qnil;
  });
}

VALUE CorvaneSendMaterialInstance(VALUE, VALUE instance, VALUE params) {
  // The description is read from the Ruby objects before SendMaterialInstance starts, so a
  // conversion error is not renamed to the send error.
  return RubyMethod(
      [instance, params] { return SendMaterialInstance(Orvex::MaterialDescriptionFromRuby(instance, params)); });
}

VALUE CorvaneSendDoubleSidedMaterial(VALUE, VALUE material) {
  return RubyMethod([material] {
    const std::int32_t address = Address(material, "@itemID");
    // The cast undoes the one in Address: an id of 4294967295 comes back from -1 unchanged.
    const auto front = static_cast<std::uint32_t>(Address(material, "@frontMatItemID"));
    const auto back = static_cast<std::uint32_t>(Address(material, "@backMatItemID"));
    // SendRecord makes the record and passes it to this lambda; the ids were read beforehand,
    // outside its failure mapping.
    return SendRecord<Interface::Materials::DoubleSided>("Send double sided material error", [&](auto& record) {
      record.address = address;
      record.frontMaterial = front;
      record.backMaterial = back;
    });
  });
}

VALUE CorvaneSendDefaultMaterial(VALUE, VALUE material) {
  return RubyMethod([material] {
    const std::int32_t address = Address(material, "@itemID");
    return SendingBody("Send default material error", [&] {
      GetExporter().Send(Orvex::MakeKivMaterial(address));
      return Qnil;
    });
  });
}

// Ties a map to one slot of a material at full amount. Both ids should belong to records already
// sent, the order that CreateSimpleTextureMaterial keeps.
void SendMapBinding(std::int32_t material, std::uint32_t slot, std::int32_t map) {
  auto binding = std::make_shared<Interface::SetMap>();
  binding->address = material;
  binding->slot = slot;
  binding->map = static_cast<std::uint32_t>(map);
  binding->amount = 1.0f;
  GetExporter().Send(binding);
}

VALUE CreateSimpleTextureMaterial(VALUE, VALUE path) {
  return RubyMethod([path]() mutable {
    RequireString(path);
    return SendingBody("CreateSimpleTextureMaterial error", [&] {
      // Converted inside SendingBody, so a native failure here raises CVUnknownException with the
      // method's message.
      const std::wstring file = Utf8ToWide(StringBytes(path));
      const Orvex::TextureScale unit{1.0f, 1.0f};
      const std::int32_t material = NextItemId();
      GetExporter().Send(Orvex::MakeKivMaterial(material));
      GetExporter().SendSetParent(0, material);
      // The maps get no parent of their own.
      const std::int32_t texture = NextItemId();
      // The texture goes out before the binding that refers to its id.
      GetExporter().Send(Orvex::MakeTexture2D(file, unit, false, true, texture));
      SendMapBinding(material, 0, texture);
      // The same file is sent a second time, under an id of its own, only when it may hold alpha.
      // With the counter at 10 the material gets 10, the texture 11 and the alpha map 12; without
      // alpha the counter stops at 12.
      if (Orvex::TextureMayHaveAlpha(file)) {
        const std::int32_t alpha = NextItemId();
        GetExporter().Send(Orvex::MakeTexture2DVariant(file, unit, false, alpha));
        SendMapBinding(material, 24, alpha);
      }
      // Returned as unsigned, so that a negative address reaches the scripts as the positive id
      // that Address can read back.
      return RubyUnsignedInteger(static_cast<std::uint32_t>(material));
    });
  });
}

class RubyMaterialExport final : public Vexmod::CorvaneModuleExtension {
 public:
  RubyMaterialExport() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubyMaterialExport) {}

  void DefineMethods(VALUE submodule) override {
    rb_define_method(submodule, "CorvaneSendMaterialInstance", CorvaneSendMaterialInstance, 2);
    rb_define_method(submodule, "CorvaneSendDoubleSidedMaterial", CorvaneSendDoubleSidedMaterial, 1);
    rb_define_method(submodule, "CorvaneSendDefaultMaterial", CorvaneSendDefaultMaterial, 1);
    // Defined on the module itself, while the three methods above are instance methods for objects
    // that include or extend it.
    rb_define_singleton_method(submodule, "CreateSimpleTextureMaterial", CreateSimpleTextureMaterial, 1);
  }
};

const RubyMaterialExport Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
