// The scene content methods: groups, polygon meshes built triangle by triangle, finished and
// placed again, lights and the lighting presets.
#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/LightConverters.h"
#include "CorvaneRubyExporter/LightingPresetRecords.h"
#include "CorvaneRubyExporter/SceneGraph.h"
#include "CorvaneRubyExporter/SceneTriangleConversion.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "interface/ProtocolErrors.h"

namespace CorvaneRubyExtension {
namespace {

// Used both by the early test for the mesh and as the message for failures while adding.
const char* const NoMeshToAddTo = "AddTriangleToMeshError: No such mesh";

// Runs `work` on the scene graph. A missing mesh gives the scripts' RuntimeError, a pipe
// failure CVIOError ("Connection lost" once the exporter dropped the connection), anything
// else CVUnknownException, each with `message` unless said.
template <class Work>
RubyOutcome GraphBody(const char* message, Work&& work) {
  // Fetching the graph is inside the try as well, so a failure there is mapped like one of the
  // work itself.
  try {
    work(*GetSceneGraph());
    return RubyOutcome::FromValue(Qnil);
  } catch (const NoSuchMesh& missing) {
    return MakeRubyError("RuntimeError", missing.what());
  } catch (const Orvex::OrvexIOException&) {
    // Unlike SendingBody, this asks the exporter, so the scripts can tell a lost connection from a
    // single failed send.
    return RaiseExporterError(Orvex::GetExporter(), message);
  } catch (const RubyJump&) {
    throw;
  } catch (...) {
    return MakeRubyError("CVUnknownException", message);
  }
}

VALUE CorvaneAddGroup(VALUE, VALUE id, VALUE facesCamera) {
  return RubyMethod([id, facesCamera] {
    const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(id));
    // Only Ruby's true counts here. A 1 gives false, whereas the RTEST in CorvaneAddPolygonMesh
    // would take it as true.
    const bool faces = facesCamera == Qtrue;
    return GraphBody("Add group error", [&](SceneGraph& graph) { graph.AddGroup(address, faces); });
  });
}

VALUE CorvaneRemoveGroup(VALUE, VALUE id) {
  return RubyMethod([id] {
    // Called without GraphBody, so whatever it throws goes straight to RubyMethod and gets no
    // message of its own.
    GetSceneGraph()->RemoveGroup(Orvex::RubyUnsigned(id));
    return Qnil;
  });
}

VALUE CorvaneAddPolygonMesh(VALUE, VALUE id, VALUE emissive) {
  return RubyMethod([id, emissive] {
    // RTEST takes every value but nil and false as emissive.
    GetSceneGraph()->AddMesh(Orvex::RubyUnsigned(id), RTEST(emissive));
    return Qnil;
  });
}

VALUE CorvaneAddTriangleToMesh(VALUE, VALUE id, VALUE triangle) {
  return RubyMethod([id, triangle] {
    const std::uint32_t address = Orvex::RubyUnsigned(id);
    // Tested before the conversion, so a wrong id is reported without reading the triangle.
    if (!GetSceneGraph()->HasMesh(address)) return MakeRubyError("RuntimeError", NoMeshToAddTo);
    // The mesh is looked up again afterwards, since the triangle's own methods may have
    // changed the graph.
    const SceneTriangle converted = SceneTriangleFromRuby(triangle);
    // If the mesh vanished during the conversion, the graph's NoSuchMesh becomes a RuntimeError
    // with its own text.
    return GraphBody(NoMeshToAddTo, [&](SceneGraph& graph) { graph.AddTriangleToMesh(address, converted); });
  });
}

VALUE CorvaneFinishPolygonMesh(VALUE, VALUE id) {
  return RubyMethod([id] {
    // The id is converted outside GraphBody, so a value that is not a number keeps its conversion
    // error and is not reported as a failure to finish.
    const std::uint32_t address = Orvex::RubyUnsigned(id);
    return GraphBody("Finish polygon error", [&](SceneGraph& graph) { graph.FinishMesh(address); });
  });
}

VALUE CorvaneDuplicatePolygonMesh(VALUE, VALUE newId, VALUE sourceId) {
  return RubyMethod([newId, sourceId] {
    // The new mesh's id becomes a signed address, while the source id stays unsigned for the
    // lookup. A new id of 4294967295 is therefore passed as -1.
    const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(newId));
    const std::uint32_t source = Orvex::RubyUnsigned(sourceId);
    return GraphBody("Duplicate polygon mesh exception",
                     [&](SceneGraph& graph) { graph.DuplicateMesh(address, source); });
  });
}

VALUE CorvaneRemovePolygonMesh(VALUE, VALUE id) {
  return RubyMethod([id] {
    GetSceneGraph()->RemoveMesh(Orvex::RubyUnsigned(id));
    return Qnil;
  });
}

VALUE CorvaneClearPolygonMeshes(VALUE) {
  return RubyMethod([] {
    // Takes no ids and removes the meshes together; groups have their own method for removal.
    GetSceneGraph()->ClearMeshes();
    return Qnil;
  });
}

// Sends the record that `convert` builds from the light object; every failure of the send
// raises with `message` directly.
template <class Convert>
VALUE LightBody(const char* message, VALUE light, Convert convert) {
  // The lambda copies its three captures. `message` is a bare pointer and must stay valid through
  // the call, which the string literals below do.
  return RubyMethod([message, light, convert] {
    // The light is converted before SendingBody starts. A faulty light thus raises its own error
    // and nothing is sent; only the send itself is reported with `message`.
    const auto record = convert(light);
    return SendingBody(message, [&] {
      Orvex::GetExporter().Send(record);
      return Qnil;
    });
  });
}

VALUE CorvaneSendPointLight(VALUE, VALUE light) {
  // The converter is passed as a plain function, so a new kind of light needs just a converter, a
  // method like this one and a line in DefineMethods.
  return LightBody("CorvaneSendPointLight error", light, Orvex::PointLightFromRuby);
}

VALUE CorvaneSendSpotLight(VALUE, VALUE light) {
  return LightBody("CorvaneSendSpotLight error", light, Orvex::SpotLightFromRuby);
}

VALUE CorvaneSendIESLight(VALUE, VALUE light) {
  return LightBody("CorvaneSendIESLight error", light, Orvex::IesLightFromRuby);
}

VALUE CorvaneSendAreaLight(VALUE, VALUE light) {
  return LightBody("CorvaneSendAreaLight error", light, Orvex::AreaLightFromRuby);
}

VALUE CorvaneSendLightPortal(VALUE, VALUE portal) {
  // A portal is no light of its own kind to LightBody: it takes the same path, with its own
  // converter.
  return LightBody("CorvaneSendLightPortal error", portal, Orvex::LightPortalFromRuby);
}

VALUE CorvaneSendLightingPresets(VALUE, VALUE object) {
  return RubyMethod([object] {
    // Read in full before the first record goes out, so a bad preset object leaves the renderer's
    // lighting as it was.
    const Orvex::LightingPresets presets = Orvex::LightingPresetsFromRuby(object);
    return SendingBody("Send sunlight error", [&] {
      Orvex::SendLightingPresets(presets, Orvex::GetExporter());
      return Qnil;
    });
  });
}

class RubySceneContent final : public Vexmod::CorvaneModuleExtension {
 public:
  // SceneContent is the last value of RegistrationOrder, so this group's methods are defined after
  // those of every other group, though still before the classes.
  RubySceneContent() : CorvaneModuleExtension(Vexmod::RegistrationOrder::SceneContent) {}

  void DefineMethods(VALUE submodule) override {
    // The last number is the count of Ruby arguments. It leaves out self, so it must be one less
    // than the C++ function's parameters: CorvaneAddGroup takes three and is entered with 2. A
    // wrong count makes Ruby call the function with the wrong arguments.
    rb_define_method(submodule, "CorvaneSendLightingPresets", CorvaneSendLightingPresets, 1);
    rb_define_method(submodule, "CorvaneAddGroup", CorvaneAddGroup, 2);
    rb_define_method(submodule, "CorvaneRemoveGroup", CorvaneRemoveGroup, 1);
    rb_define_method(submodule, "CorvaneAddPolygonMesh", CorvaneAddPolygonMesh, 2);
    rb_define_method(submodule, "CorvaneDuplicatePolygonMesh", CorvaneDuplicatePolygonMesh, 2);
    rb_define_method(submodule, "CorvaneAddTriangleToMesh", CorvaneAddTriangleToMesh, 2);
    rb_define_method(submodule, "CorvaneFinishPolygonMesh", CorvaneFinishPolygonMesh, 1);
    rb_define_method(submodule, "CorvaneRemovePolygonMesh", CorvaneRemovePolygonMesh, 1);
    // With a count of 0 the C++ function still receives self.
    rb_define_method(submodule, "CorvaneClearPolygonMeshes", CorvaneClearPolygonMeshes, 0);
    rb_define_method(submodule, "CorvaneSendPointLight", CorvaneSendPointLight, 1);
    rb_define_method(submodule, "CorvaneSendSpotLight", CorvaneSendSpotLight, 1);
    rb_define_method(submodule, "CorvaneSendIESLight", CorvaneSendIESLight, 1);
    rb_define_method(submodule, "CorvaneSendAreaLight", CorvaneSendAreaLight, 1);
    rb_define_method(submodule, "CorvaneSendLightPortal", CorvaneSendLightPortal, 1);
  }
};

// Its constructor registers the group before Init runs; without this object the methods above
// would not be defined.
const RubySceneContent Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
