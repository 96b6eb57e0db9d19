// The exporter's Ruby interface: connecting, scene commands, settings, camera, transforms,
// parents, image saving and movies.
#include <cfloat>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "CorvaneRubyExporter/ConnectionOpener.h"
#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/RendererLookup.h"
#include "CorvaneRubyExporter/RubyExporter.h"
#include "CorvaneRubyExtension/MovieFileType.h"
#include "CorvaneRubyExtension/PluginFolder.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/OptionMessages.h"
#include "interface/commands/SceneStructureMessages.h"

namespace CorvaneRubyExtension {
namespace {

using Orvex::GetExporter;
namespace Interface = Orvex::Interface;

// One minute, applied only when the host has no progress dialog.
constexpr std::chrono::milliseconds UnattendedConnectLimit{60000};

// Set by CorvaneSetInterfacePath; handed to the renderer's command line.
std::optional<std::wstring> InterfacePath;

// Runs an exporter operation that does nothing when not connected.
template <class Work>
VALUE ExporterCommand(const char* message, Work&& work) {
  // The result of work is dropped and Ruby gets nil, so an operation that has to report something
  // cannot go through this helper.
  return RubyMethod([&] {
    return SendingBody(message, [&] {
      work(GetExporter());
      return Qnil;
    });
  });
}

// The connection attempt under the progress dialog, or without one when the host has none.
// Whatever ends it without a connection (a cancel, a failure, an interrupt) leaves the exporter
// not connected.
RubyOutcome ConnectToRenderer(Orvex::RubyExporter& exporter) {
  try {
    // Without a dialog nothing could cancel the wait, so it has a limit of its own.
    const bool dialog = HostHasProgressDialog();
    // InterfacePath is read here, at the start of each attempt. A path set during a connection
    // therefore counts from the next attempt.
    ConnectionOpener opener(exporter, Orvex::HostVersionText(), InterfacePath,
                            dialog ? std::nullopt : std::optional(UnattendedConnectLimit));
    try {
      if (dialog)
        RunProgressTask(opener, "Corvane Export", "Connecting to Corvane...", false);
      else
        RunTaskWithoutDialog(opener, "Corvane Export");
    } catch (...) {
      // Disconnecting here covers every exception type, including those that neither outer handler
      // catches. It also happens before the outer handlers turn the exception into a Ruby error.
      exporter.Disconnect();
      throw;
    }
    // Without a cancel, Started() alone decides between true and false. No Ruby error is made on
    // this path.
    if (!opener.cancelled) return RubyOutcome::FromValue(opener.Started() ? Qtrue : Qfalse);
    // A cancel that came once the pipe was open has cancelled it too.
    exporter.Disconnect();
    // An error text recorded by the opener takes precedence over the cancel: the script then sees
    // RuntimeError with that text. Only a cancel without any text becomes
    // CVUserCancelledException.
    if (const auto text = opener.GetErrorText()) return MakeRubyError("RuntimeError", *text);
    return MakeRubyError("CVUserCancelledException", "User cancelled connecting to Corvane");
  } catch (const ProgressDialogException& failure) {
    // Handlers are tried in order, so this one stands ahead of the general one to give a dialog
    // failure its own class, CVIOError.
    return MakeRubyError("CVIOError", std::string("Could not display progress dialog: ") + failure.what());
  } catch (const std::exception& failure) {
    return MakeRubyError("CVUnknownException", failure.what());
  }
}

VALUE CorvaneInitialise(VALUE) {
  return RubyMethod([] {
    // An existing connection is left untouched. False therefore means either "already connected"
    // or "the attempt did not start", and a script that must tell them apart has to ask
    // CorvaneIsConnected first.
    if (GetExporter().IsConnected()) return RubyOutcome::FromValue(Qfalse);
    return ConnectToRenderer(GetExporter());
  });
}

VALUE CorvaneDisconnect(VALUE) {
  return ExporterCommand("Disconnect error", [](Orvex::RubyExporter& exporter) { exporter.Disconnect(); });
}

VALUE CorvaneClearScene(VALUE) {
  return ExporterCommand("Clear scene error", [](Orvex::RubyExporter& exporter) { exporter.ClearScene(); });
}

VALUE CorvaneSendCamera(VALUE, VALUE camera) {
  return RubyMethod([camera] {
    using namespace Orvex;
    // All eight values are read before SendingBody is entered. A missing or badly typed one thus
    // fails outside the "Send camera error" body, and no partly filled camera is sent.
    const Interface::Transform4x3 matrix = TransformFromRuby(InstanceVariable(camera, "@cameraMatrix"));
    const float aspectRatio = RubyFloat(InstanceVariable(camera, "@aspectRatio"));
    const float fieldOfView = RubyFloat(InstanceVariable(camera, "@fov"));
    // Ids are read as unsigned but travel as int32 with the same low 32 bits, so 4294967295
    // becomes -1. The other methods that take an id convert it the same way, which keeps one
    // item's address equal across messages.
    const auto address = static_cast<std::int32_t>(RubyUnsigned(InstanceVariable(camera, "@id")));
    const float xOffset = RubyFloat(InstanceVariable(camera, "@xOffset"));
    const float yOffset = RubyFloat(InstanceVariable(camera, "@yOffset"));
    const float scale = RubyFloat(InstanceVariable(camera, "@scale"));
    const std::int32_t projection = ProjectionModeFromSymbol(InstanceVariable(camera, "@mode"));
    return SendingBody("Send camera error", [&] {
      GetExporter().SendCamera(matrix, aspectRatio, fieldOfView, address, xOffset, yOffset, scale, projection);
      return Qnil;
    });
  });
}

VALUE CorvaneSendRenderResolution(VALUE, VALUE width, VALUE height) {
  return RubyMethod([width, height] {
    // Declared outside the try block so that the sending lambda below can still see both values.
    std::uint16_t size[2] = {};
    try {
      size[0] = Orvex::RubyToUInt16(width);
      size[1] = Orvex::RubyToUInt16(height);
    } catch (const Orvex::BadNumericCast&) {
      // Both sides must fit 16 bits, so 65535 is the largest. A BadNumericCast from either
      // conversion ends the call here, before anything is sent.
      return MakeRubyError("CVInvalidResolutionError", "Invalid resolution specified");
    }
    return SendingBody("Setting render resolution error", [&] {
      GetExporter().SendRenderResolution(size[0], size[1]);
      return Qnil;
    });
  });
}

VALUE CorvaneSetTransform(VALUE, VALUE node, VALUE transform) {
  return RubyMethod([node, transform] {
    // Takes the node object and reads its @id, whereas CorvaneDeleteNode and CorvaneSetParent are
    // given the bare numbers.
    const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(Orvex::InstanceVariable(node, "@id")));
    const Interface::Transform4x3 matrix = Orvex::TransformFromRuby(transform);
    return SendingBody("Set transform error", [&] {
      GetExporter().SendSetTransform(address, matrix);
      return Qnil;
    });
  });
}

VALUE CorvaneCommit(VALUE) {
  return ExporterCommand("Commit error", [](Orvex::RubyExporter& exporter) { exporter.Commit(); });
}

VALUE CorvaneGetNextItemID(VALUE) {
  // Returns the current value and then advances the counter: at 7 the script gets 7 and the
  // counter holds 8. The counter is a global in Orvex, so any other code that advances it draws
  // from the same sequence.
  return RubyMethod([] { return RubyUnsignedInteger(Orvex::ClientItemIdCounter++); });
}

VALUE CorvaneGetBuildVersion(VALUE) {
  return RubyMethod([] { return RubyText(Orvex::BuildVersionText()); });
}

VALUE CorvaneIsConnected(VALUE) {
  return RubyMethod([] { return GetExporter().IsConnected() ? Qtrue : Qfalse; });
}

void RequireActualString(VALUE value) {
  // rb_check_type does no to_str conversion, so a Pathname or nil raises TypeError. A Ruby raise
  // is a longjmp, which must not skip C++ destructors; that is why the check runs inside Protect.
  Protect([value] { rb_check_type(value, T_STRING); });
}

VALUE CorvaneSaveRenderedImageAs(VALUE, VALUE path, VALUE alpha, VALUE exitAfterSave) {
  return RubyMethod([path, alpha, exitAfterSave] {
    RequireActualString(path);
    return SendingBody("Save rendered image error", [&] {
      const std::string text = StringBytes(path);
      // The timer goes out ahead of the save request, and its name carries the same path: "a.png"
      // gives "FinalImageTime (a.png)". Swapping the two sends would let the save be received
      // before its timer.
      auto timer = std::make_shared<Interface::StartFinalImageTimer>();
      timer->timerName = "FinalImageTime (" + text + ")";
      GetExporter().Send(timer);
      auto save = std::make_shared<Interface::SaveImageAs>();
      save->path = Utf8ToWide(text);
      save->alpha = Orvex::SetTest(alpha);
      save->exitAfterSave = Orvex::SetTest(exitAfterSave);
      save->continueApplying = false;
      GetExporter().Send(save);
      return Qnil;
    });
  });
}

VALUE CorvaneDeleteNode(VALUE, VALUE id) {
  return RubyMethod([id] {
    const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(id));
    return SendRecord<Interface::DeleteNode>("Delete node error", [&](auto& record) { record.address = address; });
  });
}

VALUE CorvaneSetTraceOptions(VALUE, VALUE options) {
  return RubyMethod([options] {
    // Conversion from Ruby is finished before SendingBody starts, so a bad option is not reported
    // as a sending error. The record is moved away inside the body, which must therefore use it
    // only once.
    auto record = Orvex::TraceOptionsFromRuby(options);
    return SendingBody("CorvaneSetTraceOptions error", [&] {
      GetExporter().Send(std::move(record));
      return Qnil;
    });
  });
}

VALUE CorvaneSetParent(VALUE, VALUE child, VALUE parent) {
  return RubyMethod([child, parent] {
    const auto childAddress = static_cast<std::int32_t>(Orvex::RubyUnsigned(child));
    const auto parentAddress = static_cast<std::int32_t>(Orvex::RubyUnsigned(parent));
    try {
      // The argument order flips here: Ruby passes child then parent, while SendSetParent takes
      // the parent first. Both are int32, so the compiler would not notice a mix-up.
      GetExporter().SendSetParent(parentAddress, childAddress);
      return RubyOutcome::FromValue(Qnil);
    } catch (const Orvex::OrvexIOException&) {
      return RaiseExporterError(GetExporter(), "Set parent error");
    } catch (const RubyJump&) {
      // Has to stand before the catch-all, which would otherwise replace the Ruby error or jump in
      // flight with CVUnknownException.
      throw;
    } catch (...) {
      return MakeRubyError("CVUnknownException", "Set parent error");
    }
  });
}

VALUE CorvaneSendPurgeCacheFile(VALUE, VALUE path) {
  return RubyMethod([path]() mutable {
    // The lambda is mutable so that RequireString can work on its own copy of path; StringBytes
    // below reads that same copy.
    RequireString(path);
    return SendRecord<Interface::PurgeTextureCacheFile>(
        "CorvaneSendPurgeTextureCacheFile error", [&](auto& record) { record.path = Utf8ToWide(StringBytes(path)); });
  });
}

VALUE CorvaneSetExposureControlSettings(VALUE, VALUE exposure) {
  return RubyMethod([exposure] {
    // Settings are read from the Ruby object first and only then copied into the record. The
    // filling lambda makes no Ruby calls, so a conversion error cannot leave a half-filled record
    // behind.
    const Orvex::ExposureSettings settings = Orvex::ExposureFromRuby(exposure);
    return SendRecord<Interface::ExposureControl>("CorvaneSetExposureControl error", [&](auto& record) {
      record.toneMappingEnabled = settings.toneMappingOn != 0;
      record.exposure = settings.exposure;
      record.affectsBackground = settings.affectsBackground;
      record.autoExposureEnabled = settings.autoExposure;
      record.whitePointCCT = settings.whitePoint;
      record.toneMapperType = settings.toneMapperKind;
      record.middleGrey = settings.middleGrey;
      record.saturation = settings.saturation;
      record.contrast = settings.contrast;
    });
  });
}

VALUE CorvaneSetGammaSettings(VALUE, VALUE gamma) {
  return RubyMethod([gamma] {
    const Orvex::GammaSettings settings = Orvex::GammaFromRuby(gamma);
    return SendRecord<Interface::ColourOptions>("CorvaneSetGammaCorrection error", [&](auto& record) {
      // ColourOptions has a kind field, marked here as gamma. The lutFile is emptied explicitly,
      // so this message never names a lookup file.
      record.kind = Interface::ColourOptions::GammaKind;
      record.displayGamma = settings.displayGamma;
      record.inputGamma = settings.inputGamma;
      record.outputGamma = settings.outputGamma;
      record.lutFile.clear();
    });
  });
}

VALUE CorvaneSetGIOptions(VALUE, VALUE options) {
  return RubyMethod([options] {
    const Orvex::GISettings settings = Orvex::GIOptionsFromRuby(options);
    return SendRecord<Interface::GIOptions>("CorvaneSetGIOptions error", [&](auto& record) {
      record.gIEnabled = settings.giEnabled != 0;
      // Not taken from the script's options: this field goes out as false on every call. The
      // counts below are converted to int32, the type the message uses.
      record.finalGatherOff = false;
      record.numPhotons = static_cast<std::int32_t>(settings.photonCount);
      record.numPhotonPaths = static_cast<std::int32_t>(settings.photonPaths);
      record.giSubsampling = static_cast<std::int32_t>(settings.giSubsampling);
      record.giClamping = settings.giClamp;
    });
  });
}

VALUE CorvaneCancelRender(VALUE) {
  // The message has no fields to set, hence the empty filling lambda.
  return RubyMethod([] { return SendRecord<Interface::CancelRender>("CorvaneCancelRender error", [](auto&) {}); });
}

VALUE CorvaneSetInputGamma(VALUE, VALUE value) {
  return RubyMethod([value] {
    // rb_num2dbl raises TypeError for something that is not numeric, so it needs Protect as well.
    const double gamma = Protect([value] { return rb_num2dbl(value); });
    // The interpreter's own class, found under Corvane as every error class is.
    if (std::isfinite(gamma) && std::fabs(gamma) > FLT_MAX) return MakeRubyError("RangeError", "input gamma out of range");
    // The check above keeps finite values within float range, as converting a larger double is
    // undefined: 1e39 is refused because FLT_MAX is about 3.4e38. NaN and infinity pass the check
    // and are stored as they are. Nothing is sent to the renderer here; only the global changes.
    Orvex::ModuleGamma = static_cast<float>(gamma);
    return RubyOutcome::FromValue(Qnil);
  });
}

VALUE IsCorvaneRunning(VALUE) {
  return RubyMethod([] { return Orvex::IsRendererRunning() ? Qtrue : Qfalse; });
}

VALUE CorvaneSetInterfacePath(VALUE, VALUE path) {
  return RubyMethod([path]() mutable {
    RequireString(path);
    // Only stored here. It must be set before CorvaneInitialise to affect that connection, because
    // ConnectToRenderer hands it to the opener.
    InterfacePath = Utf8ToWide(StringBytes(path));
    return Qnil;
  });
}

VALUE MovieFileType(VALUE) {
  // Nil tells the script that no movie can be written, since the libraries are looked up anew on
  // each call.
  return RubyMethod([] { return MovieLibrariesPresent() ? RubyText(std::string("wmv")) : Qnil; });
}

VALUE CorvaneMakeMovie(VALUE, VALUE path, VALUE rateDenominator, VALUE rateNumerator, VALUE frames) {
  return RubyMethod([path, rateDenominator, rateNumerator, frames] {
    RequireActualString(path);
    Protect([frames] { rb_check_type(frames, T_ARRAY); });
    // The denominator comes before the numerator in the Ruby argument list, so a caller passes 1,
    // 25 for a rate of 25/1.
    const std::uint32_t denominator = Orvex::RubyUnsigned(rateDenominator);
    const std::uint32_t numerator = Orvex::RubyUnsigned(rateNumerator);
    // Every frame becomes a String before the record is made.
    VALUE names = Protect([frames] {
      // rb_string_value may call a frame's to_str and raise, so this loop belongs inside Protect,
      // away from the C++ record. Collecting the results in a new array keeps converted strings
      // reachable for the garbage collector. The length is read again on each pass because to_str
      // is script code and could alter frames.
      const VALUE strings = rb_ary_new_capa(RARRAY_LEN(frames));
      for (long i = 0; i < RARRAY_LEN(frames); ++i) {
        VALUE frame = rb_ary_entry(frames, i);
        rb_ary_push(strings, rb_string_value(&frame));
      }
      return strings;
    });
    const RubyOutcome outcome = SendRecord<Interface::MakeMovie>("Make movie error", [&](auto& record) {
      record.path = Utf8ToWide(StringBytes(path));
      record.frameRateDenominator = static_cast<std::int32_t>(denominator);
      record.frameRateNumerator = static_cast<std::int32_t>(numerator);
      for (long i = 0; i < RARRAY_LEN(names); ++i)
        record.frames.push_back(Utf8ToWide(StringBytes(RARRAY_AREF(names, i))));
    });
    // Keeps names on the stack until the loop has finished. Without it the compiler may drop the
    // variable early, and the collector could free the array and its strings while they are being
    // read.
    RB_GC_GUARD(names);
    return outcome;
  });
}

class MiscellaneousExtensions final : public Vexmod::CorvaneModuleExtension {
 public:
  MiscellaneousExtensions() : CorvaneModuleExtension(Vexmod::RegistrationOrder::MiscellaneousExtensions) {}

  // The last argument of each definition is the number of Ruby arguments, not counting self, and
  // must match the C++ function's parameters after the first. rb_define_method makes instance
  // methods, reached by including or extending the module; the two singleton ones are called on
  // the module itself.
  void DefineMethods(VALUE submodule) override {
    // The scripts' error classes first: without them the module does not load.
    const VALUE errorClasses = RubyText(PluginFolder() + "/Corvane/CVErrorClasses.rb");
    Protect([errorClasses] { rb_require_string(errorClasses); });

    rb_define_method(submodule, "CorvaneInitialise", CorvaneInitialise, 0);
    rb_define_method(submodule, "CorvaneDisconnect", CorvaneDisconnect, 0);
    rb_define_method(submodule, "CorvaneClearScene", CorvaneClearScene, 0);
    rb_define_method(submodule, "CorvaneSendCamera", CorvaneSendCamera, 1);
    rb_define_method(submodule, "CorvaneSendRenderResolution", CorvaneSendRenderResolution, 2);
    rb_define_method(submodule, "CorvaneSetTransform", CorvaneSetTransform, 2);
    rb_define_method(submodule, "CorvaneCommit", CorvaneCommit, 0);
    rb_define_method(submodule, "CorvaneGetNextItemID", CorvaneGetNextItemID, 0);
    rb_define_method(submodule, "CorvaneGetBuildVersion", CorvaneGetBuildVersion, 0);
    rb_define_method(submodule, "CorvaneIsConnected", CorvaneIsConnected, 0);
    rb_define_method(submodule, "CorvaneSaveRenderedImageAs", CorvaneSaveRenderedImageAs, 3);
    rb_define_method(submodule, "CorvaneDeleteNode", CorvaneDeleteNode, 1);
    rb_define_method(submodule, "CorvaneSetTraceOptions", CorvaneSetTraceOptions, 1);
    rb_define_method(submodule, "CorvaneSetParent", CorvaneSetParent, 2);
    rb_define_method(submodule, "CorvaneSendPurgeCacheFile", CorvaneSendPurgeCacheFile, 1);
    rb_define_method(submodule, "CorvaneSetExposureControlSettings", CorvaneSetExposureControlSettings, 1);
    rb_define_method(submodule, "CorvaneSetGammaSettings", CorvaneSetGammaSettings, 1);
    rb_define_method(submodule, "CorvaneSetGIOptions", CorvaneSetGIOptions, 1);
    rb_define_method(submodule, "CorvaneCancelRender", CorvaneCancelRender, 0);
    rb_define_method(submodule, "CorvaneSetInputGamma", CorvaneSetInputGamma, 1);
    rb_define_singleton_method(submodule, "IsCorvaneRunning", IsCorvaneRunning, 0);
    rb_define_method(submodule, "CorvaneSetInterfacePath", CorvaneSetInterfacePath, 1);
    rb_define_singleton_method(submodule, "MovieFileType", MovieFileType, 0);
    rb_define_method(submodule, "CorvaneMakeMovie", CorvaneMakeMovie, 4);
  }
};

// Constructed during static initialisation, when the library loads and before its Init_ function
// runs. The constructor therefore makes no Ruby calls; those wait for DefineMethods, which is
// given the submodule.
const MiscellaneousExtensions Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
