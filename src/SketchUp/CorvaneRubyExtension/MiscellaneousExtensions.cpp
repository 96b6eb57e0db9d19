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

constexpr std::chrono::milliseconds UnattendedConnectLimit{60000};

// Set by CorvaneSetInterfacePath; handed to the renderer's command line.
std::optional<std::wstring> InterfacePath;

// Runs an exporter operation that does nothing when not connected.
template <class Work>
VALUE ExporterCommand(const char* message, Work&& work) {
  const RubyOutcome outcome = SendingBody(message, [&] {
    work(GetExporter());
    return Qnil;
  });
  return outcome.Finish();
}

VALUE CorvaneInitialise(VALUE) {
  if (GetExporter().IsConnected()) return Qfalse;
  const RubyOutcome outcome = [] {
    try {
      // Without a dialog nothing could cancel the wait, so it has a limit of its own.
      const bool dialog = HostHasProgressDialog();
      ConnectionOpener opener(GetExporter(), Orvex::HostVersionText(), InterfacePath,
                              dialog ? std::nullopt : std::optional(UnattendedConnectLimit));
      if (dialog)
        RunProgressTask(opener, "Corvane Export", "Connecting to Corvane...", false);
      else
        RunTaskWithoutDialog(opener, "Corvane Export");
      if (!opener.cancelled) return RubyOutcome::FromValue(opener.Started() ? Qtrue : Qfalse);
      if (const auto text = opener.GetErrorText()) return MakeRubyError("RuntimeError", *text);
      return MakeRubyError("CVUserCancelledException", "User cancelled connecting to Corvane");
    } catch (const ProgressDialogException& failure) {
      return MakeRubyError("CVIOError", std::string("Could not display progress dialog: ") + failure.what());
    } catch (const std::exception& failure) {
      return MakeRubyError("CVUnknownException", failure.what());
    }
  }();
  return outcome.Finish();
}

VALUE CorvaneDisconnect(VALUE) {
  return ExporterCommand("Disconnect error", [](Orvex::RubyExporter& exporter) { exporter.Disconnect(); });
}

VALUE CorvaneClearScene(VALUE) {
  return ExporterCommand("Clear scene error", [](Orvex::RubyExporter& exporter) { exporter.ClearScene(); });
}

VALUE CorvaneSendCamera(VALUE, VALUE camera) {
  using namespace Orvex;
  const Interface::Transform4x3 matrix = TransformFromRuby(InstanceVariable(camera, "@cameraMatrix"));
  const float aspectRatio = RubyFloat(InstanceVariable(camera, "@aspectRatio"));
  const float fieldOfView = RubyFloat(InstanceVariable(camera, "@fov"));
  const auto address = static_cast<std::int32_t>(RubyUnsigned(InstanceVariable(camera, "@id")));
  const float xOffset = RubyFloat(InstanceVariable(camera, "@xOffset"));
  const float yOffset = RubyFloat(InstanceVariable(camera, "@yOffset"));
  const float scale = RubyFloat(InstanceVariable(camera, "@scale"));
  const std::int32_t projection = ProjectionModeFromSymbol(InstanceVariable(camera, "@mode"));
  return ExporterCommand("Send camera error", [&](RubyExporter& exporter) {
    exporter.SendCamera(matrix, aspectRatio, fieldOfView, address, xOffset, yOffset, scale, projection);
  });
}

VALUE CorvaneSendRenderResolution(VALUE, VALUE width, VALUE height) {
  std::uint16_t size[2] = {};
  bool valid = true;
  try {
    size[0] = Orvex::RubyToUInt16(width);
    size[1] = Orvex::RubyToUInt16(height);
  } catch (const Orvex::BadNumericCast&) {
    valid = false;
  }
  // Raised outside the handler: the interpreter's jump must not leave a catch block.
  if (!valid) return MakeRubyError("CVInvalidResolutionError", "Invalid resolution specified").Finish();
  return ExporterCommand("Setting render resolution error",
                         [&](Orvex::RubyExporter& exporter) { exporter.SendRenderResolution(size[0], size[1]); });
}

VALUE CorvaneSetTransform(VALUE, VALUE node, VALUE transform) {
  const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(Orvex::InstanceVariable(node, "@id")));
  const Interface::Transform4x3 matrix = Orvex::TransformFromRuby(transform);
  return ExporterCommand("Set transform error",
                         [&](Orvex::RubyExporter& exporter) { exporter.SendSetTransform(address, matrix); });
}

VALUE CorvaneCommit(VALUE) {
  return ExporterCommand("Commit error", [](Orvex::RubyExporter& exporter) { exporter.Commit(); });
}

VALUE CorvaneGetNextItemID(VALUE) { return RubyUnsignedInteger(Orvex::ClientItemIdCounter++); }

VALUE CorvaneGetBuildVersion(VALUE) { return RubyText(Orvex::BuildVersionText()); }

VALUE CorvaneIsConnected(VALUE) { return GetExporter().IsConnected() ? Qtrue : Qfalse; }

VALUE CorvaneSaveRenderedImageAs(VALUE, VALUE path, VALUE alpha, VALUE exitAfterSave) {
  rb_check_type(path, T_STRING);
  const RubyOutcome outcome = SendingBody("Save rendered image error", [&] {
    const std::string text = StringBytes(path);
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
  return outcome.Finish();
}

VALUE CorvaneDeleteNode(VALUE, VALUE id) {
  const auto address = static_cast<std::int32_t>(Orvex::RubyUnsigned(id));
  const RubyOutcome outcome =
      SendRecord<Interface::DeleteNode>("Delete node error", [&](auto& record) { record.address = address; });
  return outcome.Finish();
}

VALUE CorvaneSetTraceOptions(VALUE, VALUE options) {
  // The converter reads every value before it makes the record.
  const RubyOutcome outcome = [record = Orvex::TraceOptionsFromRuby(options)]() mutable {
    return SendingBody("CorvaneSetTraceOptions error", [&] {
      GetExporter().Send(std::move(record));
      return Qnil;
    });
  }();
  return outcome.Finish();
}

VALUE CorvaneSetParent(VALUE, VALUE child, VALUE parent) {
  const auto childAddress = static_cast<std::int32_t>(Orvex::RubyUnsigned(child));
  const auto parentAddress = static_cast<std::int32_t>(Orvex::RubyUnsigned(parent));
  const RubyOutcome outcome = [&] {
    try {
      GetExporter().SendSetParent(parentAddress, childAddress);
      return RubyOutcome::FromValue(Qnil);
    } catch (const Orvex::OrvexIOException&) {
      return RaiseExporterError(GetExporter(), "Set parent error");
    } catch (...) {
      return MakeRubyError("CVUnknownException", "Set parent error");
    }
  }();
  return outcome.Finish();
}

VALUE CorvaneSendPurgeCacheFile(VALUE, VALUE path) {
  RequireString(path);
  const RubyOutcome outcome = SendRecord<Interface::PurgeTextureCacheFile>(
      "CorvaneSendPurgeTextureCacheFile error", [&](auto& record) { record.path = Utf8ToWide(StringBytes(path)); });
  return outcome.Finish();
}

VALUE CorvaneSetExposureControlSettings(VALUE, VALUE exposure) {
  const Orvex::ExposureSettings settings = Orvex::ExposureFromRuby(exposure);
  const RubyOutcome outcome =
      SendRecord<Interface::ExposureControl>("CorvaneSetExposureControl error", [&](auto& record) {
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
  return outcome.Finish();
}

VALUE CorvaneSetGammaSettings(VALUE, VALUE gamma) {
  const Orvex::GammaSettings settings = Orvex::GammaFromRuby(gamma);
  const RubyOutcome outcome =
      SendRecord<Interface::ColourOptions>("CorvaneSetGammaCorrection error", [&](auto& record) {
        record.kind = Interface::ColourOptions::GammaKind;
        record.displayGamma = settings.displayGamma;
        record.inputGamma = settings.inputGamma;
        record.outputGamma = settings.outputGamma;
        record.lutFile.clear();
      });
  return outcome.Finish();
}

VALUE CorvaneSetGIOptions(VALUE, VALUE options) {
  const Orvex::GISettings settings = Orvex::GIOptionsFromRuby(options);
  const RubyOutcome outcome = SendRecord<Interface::GIOptions>("CorvaneSetGIOptions error", [&](auto& record) {
    record.gIEnabled = settings.giEnabled != 0;
    record.finalGatherOff = false;
    record.numPhotons = static_cast<std::int32_t>(settings.photonCount);
    record.numPhotonPaths = static_cast<std::int32_t>(settings.photonPaths);
    record.giSubsampling = static_cast<std::int32_t>(settings.giSubsampling);
    record.giClamping = settings.giClamp;
  });
  return outcome.Finish();
}

VALUE CorvaneCancelRender(VALUE) {
  const RubyOutcome outcome = SendRecord<Interface::CancelRender>("CorvaneCancelRender error", [](auto&) {});
  return outcome.Finish();
}

VALUE CorvaneSetInputGamma(VALUE, VALUE value) {
  const double gamma = rb_num2dbl(value);
  if (std::isfinite(gamma) && std::fabs(gamma) > FLT_MAX) rb_raise(rb_eRangeError, "input gamma out of range");
  Orvex::ModuleGamma = static_cast<float>(gamma);
  return Qnil;
}

VALUE IsCorvaneRunning(VALUE) { return Orvex::IsRendererRunning() ? Qtrue : Qfalse; }

VALUE CorvaneSetInterfacePath(VALUE, VALUE path) {
  RequireString(path);
  InterfacePath = Utf8ToWide(StringBytes(path));
  return Qnil;
}

VALUE MovieFileType(VALUE) { return MovieLibrariesPresent() ? rb_utf8_str_new_cstr("wmv") : Qnil; }

VALUE CorvaneMakeMovie(VALUE, VALUE path, VALUE rateDenominator, VALUE rateNumerator, VALUE frames) {
  rb_check_type(path, T_STRING);
  rb_check_type(frames, T_ARRAY);
  const std::uint32_t denominator = Orvex::RubyUnsigned(rateDenominator);
  const std::uint32_t numerator = Orvex::RubyUnsigned(rateNumerator);
  // Every frame becomes a String before any native object exists.
  VALUE names = rb_ary_new_capa(RARRAY_LEN(frames));
  for (long i = 0; i < RARRAY_LEN(frames); ++i) {
    VALUE frame = rb_ary_entry(frames, i);
    rb_ary_push(names, rb_string_value(&frame));
  }
  const RubyOutcome outcome = SendRecord<Interface::MakeMovie>("Make movie error", [&](auto& record) {
    record.path = Utf8ToWide(StringBytes(path));
    record.frameRateDenominator = static_cast<std::int32_t>(denominator);
    record.frameRateNumerator = static_cast<std::int32_t>(numerator);
    for (long i = 0; i < RARRAY_LEN(names); ++i) record.frames.push_back(Utf8ToWide(StringBytes(RARRAY_AREF(names, i))));
  });
  RB_GC_GUARD(names);
  return outcome.Finish();
}

class MiscellaneousExtensions final : public Vexmod::CorvaneModuleExtension {
 public:
  MiscellaneousExtensions() : CorvaneModuleExtension(Vexmod::RegistrationOrder::MiscellaneousExtensions) {}

  void DefineMethods(VALUE submodule) override {
    // The scripts' error classes first: without them the module does not load.
    const VALUE errorClasses = RubyText(PluginFolder() + "/Corvane/CVErrorClasses.rb");
    rb_require_string(errorClasses);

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

const MiscellaneousExtensions Registration;

}  // namespace
}  // namespace CorvaneRubyExtension
