// Material swatches drawn by the hidden preview renderer: the one preview object of the
// process, the preview scene around the material under preview, and the image file the
// renderer is told to write. The render does not wait for the image.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/MaterialDescription.h"
#include "CorvaneRubyExporter/MaterialExport.h"
#include "CorvaneRubyExporter/MaterialRecords.h"
#include "CorvaneRubyExporter/PersistentProcess.h"
#include "CorvaneRubyExtension/PreviewInstance.h"
#include "CorvaneRubyExporter/PreviewScene.h"
#include "CorvaneRubyExtension/RubyOutcome.h"
#include "CorvaneRubyExtension/RubyRegistry.h"
#include "CorvaneRubyExtension/RubyStrings.h"
#include "corvane/AppFolders.h"
#include "interface/MessageTypeRegistry.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/OptionMessages.h"
#include "platform/SocketPath.h"
#include "platform/UserFolders.h"

namespace CorvaneRubyExtension {
namespace {

using Vexmod::PersistentProcess;
namespace Interface = Orvex::Interface;

// Made after the protocol's type registry, so that a preview renderer still held when the
// module unloads says goodbye while the registry exists.
struct PreviewHolder {
  PreviewHolder() { Interface::MessageTypeRegistry::Instance(); }
  // Null before Initialize and after Terminate. The functions below test it and answer nil, or an
  // empty name, when it is null.
  std::shared_ptr<PersistentProcess> process;
};

PreviewHolder Holder;

// The preview connection, started again before any record when the renderer has ended it.
class PreviewSender final : public Orvex::OrvexInterface {
 public:
  explicit PreviewSender(PersistentProcess& process) : process_(process) {}
  void Push(std::shared_ptr<Interface::Subclassable> message) override {
    // The interface is asked for anew with each message and not kept, so a connection replaced
    // between two messages is picked up.
    process_.GetRemoteInterface().Push(std::move(message));
  }
  void Flush() override { process_.GetRemoteInterface().Flush(); }

 private:
  // Not owned: the process must outlive the sender. RenderBody's shared_ptr sees to that.
  PersistentProcess& process_;
};

VALUE ScriptFileName(std::wstring name) {
  if (const std::size_t slash = name.find(L'\\'); slash != std::wstring::npos) name[slash] = L'/';
  return RubyText(name);
}

void RemoveQuietly(const std::wstring& file) {
  if (file.empty()) return;
  std::error_code ignored;
  // The error_code overload does not throw on a file system error, so a file that is missing or
  // cannot be deleted does not stop the render.
  std::filesystem::remove(Orvex::NativePath(file), ignored);
}

// All values are constants, so nothing from the scripts' own exposure settings affects a swatch.
void SendExposure(Orvex::OrvexInterface& sender) {
  auto exposure = std::make_shared<Interface::ExposureControl>();
  exposure->toneMappingEnabled = true;
  exposure->exposure = 0;
  exposure->affectsBackground = 0;
  exposure->autoExposureEnabled = 0;
  exposure->whitePointCCT = 6504.0f;
  exposure->toneMapperType = 1;
  exposure->middleGrey = 0.18f;
  exposure->saturation = 0;
  exposure->contrast = 1;
  sender.Push(exposure);
}

// The three gammas are the caller's, passed on unchanged; the kind marks the record as a gamma
// one.
void SendGamma(Orvex::OrvexInterface& sender, const Orvex::GammaSettings& gamma) {
  auto colour = std::make_shared<Interface::ColourOptions>();
  colour->kind = Interface::ColourOptions::GammaKind;
  colour->lutFile.clear();
  colour->displayGamma = gamma.displayGamma;
  colour->inputGamma = gamma.inputGamma;
  colour->outputGamma = gamma.outputGamma;
  sender.Push(colour);
}

void SendImageSize(Orvex::OrvexInterface& sender, std::uint16_t width, std::uint16_t height) {
  auto image = std::make_shared<Interface::ImageOptions>();
  image->width = width;
  image->height = height;
  // The image's file is not named here but in SendSave, once the scene is complete.
  image->outputPath.clear();
  sender.Push(image);
}

void SendSave(Orvex::OrvexInterface& sender, const std::wstring& file) {
  auto save = std::make_shared<Interface::SaveImageAs>();
  save->path = file;
  save->alpha = false;
  save->exitAfterSave = false;
  save->continueApplying = true;
  sender.Push(save);
}

// Sends the whole preview and names its image; the file name for the scripts.
VALUE RenderPreview(PersistentProcess& process, std::uint16_t width, std::uint16_t height,
                    const Orvex::MaterialDescription& description, const Orvex::GammaSettings& gamma) {
  // Material and maps are both built before the first Push, so a failure in building them leaves
  // the renderer's present scene untouched.
  const auto material = Orvex::MakeKivMaterialFromParams(description);
  const Orvex::RecordList maps = Orvex::ExportMaterialMaps(description, material, true);
  PreviewSender sender(process);
  // Goes first, since the same renderer serves one preview after another and would still hold the
  // last scene.
  sender.Push(std::make_shared<Interface::ClearScene>());
  SendExposure(sender);
  SendGamma(sender, gamma);
  SendImageSize(sender, width, height);
  PreviewScene::Build(sender, material, 4, 0.25f, 4.0f, 8);
  // The map records follow the scene that holds the material they belong to, and precede the
  // commit.
  maps.SendAll(sender);
  sender.Push(std::make_shared<Interface::Commit>());

  // The order matters: the previous image's name is read before NextPreviewFileName picks the next
  // one.
  RemoveQuietly(process.GetPreviewFileName());
  const std::wstring file = process.NextPreviewFileName();
  // A file left over under the new name would look like the finished image to a script that waits
  // for it to appear.
  RemoveQuietly(file);
  SendSave(sender, file);
  // The sender is flushed first, then the pipe beneath it, so that the save request does not wait
  // in a buffer for a later message.
  sender.Flush();
  process.GetPipe()->Flush();
  // The name is returned at once; the file itself may not exist yet.
  return ScriptFileName(file);
}

const char* const RenderFailure = "CorvaneMaterialPreviewRender error";

// The render's failures: those that keep the preview renderer from starting say why.
RubyOutcome RenderBody(std::uint16_t width, std::uint16_t height, const Orvex::MaterialDescription& description,
                       const Orvex::GammaSettings& gamma) {
  // The inner try is needed for the two start failures: left to SendingBody, they would end in its
  // catch-all and lose the path or folder that they name. Other exceptions pass through to
  // SendingBody.
  return SendingBody(RenderFailure, [&] {
    try {
      // Held for the whole render, should the scripts replace the object meanwhile.
      const std::shared_ptr<PersistentProcess> process = Holder.process;
      // Tested again, although CorvaneMaterialPreviewRender has looked, because the conversions
      // between the two tests come from Ruby objects. Nil if the object has gone.
      return RubyOutcome::FromValue(process ? RenderPreview(*process, width, height, description, gamma) : Qnil);
    } catch (const platform::SocketPathTooLong& tooLong) {
      return MakeRubyError("CVIOError", std::string(RenderFailure) + ": the socket path is longer than " +
                                            std::to_string(platform::MaxSocketPathLength()) +
                                            " bytes: " + tooLong.Path().string());
    } catch (const platform::ForeignFolder& foreign) {
      return MakeRubyError("CVIOError", std::string(RenderFailure) + ": " + foreign.what());
    }
  });
}

VALUE CorvaneMaterialPreviewInitialize(VALUE) {
  return RubyMethod([] {
    return SendingBody("CorvaneMaterialPreviewInitialize error", [] {
      // The old object goes (and stops its renderer) before the new one exists.
      Holder.process.reset();
      // Assignment alone would construct the new object before releasing the old one. If the
      // constructor throws, the holder stays empty and later renders return nil.
      Holder.process = std::make_shared<PersistentProcess>();
      return Qnil;
    });
  });
}

VALUE CorvaneMaterialPreviewTerminate(VALUE) {
  return RubyMethod([] {
    return SendingBody("CorvaneMaterialPreviewTerminate error", [] {
      // Harmless when there is no object. A render under way keeps its own reference, so the
      // object then lives until that render returns.
      Holder.process.reset();
      return Qnil;
    });
  });
}

// Nil while there is no preview object.
VALUE CorvaneGetMaterialPreviewFileName(VALUE) {
  return RubyMethod([] { return Holder.process ? ScriptFileName(Holder.process->GetPreviewFileName()) : Qnil; });
}

VALUE CorvaneMaterialPreviewRender(VALUE, VALUE width, VALUE height, VALUE params, VALUE gamma) {
  return RubyMethod([=] {
    // Zero doubles as the mark of a bad size. A width of 70000 does not fit 16 bits, so the cast
    // error is swallowed, both entries stay 0 and the test below raises CVInvalidResolutionError.
    std::uint16_t size[2] = {0, 0};
    try {
      size[0] = Orvex::RubyToUInt16(width);
      size[1] = Orvex::RubyToUInt16(height);
    } catch (const Orvex::BadNumericCast&) {
    }
    // Tested before the holder, so a bad size raises even when there is no preview object.
    if (size[0] == 0 || size[1] == 0) return MakeRubyError("CVInvalidResolutionError", "Invalid resolution specified");
    // Without a preview object the params and gamma are not read at all.
    if (!Holder.process) return RubyOutcome::FromValue(Qnil);
    const Orvex::GammaSettings settings = Orvex::GammaFromRuby(gamma);
    // A preview has no material instance, so nil stands in its place; only the params describe the
    // material.
    Orvex::MaterialDescription description = Orvex::MaterialDescriptionFromRuby(Qnil, params);
    // Replaces whatever scale the params gave, so a swatch shows its textures at 1 by 1.
    description.textureScale = {1.0f, 1.0f};
    return RenderBody(size[0], size[1], description, settings);
  });
}

class RubyMaterialPreview final : public Vexmod::CorvaneModuleExtension {
 public:
  RubyMaterialPreview() : CorvaneModuleExtension(Vexmod::RegistrationOrder::RubyMaterialPreview) {}

  void DefineMethods(VALUE submodule) override {
    rb_define_method(submodule, "CorvaneMaterialPreviewInitialize", CorvaneMaterialPreviewInitialize, 0);
    rb_define_method(submodule, "CorvaneMaterialPreviewTerminate", CorvaneMaterialPreviewTerminate, 0);
    rb_define_method(submodule, "CorvaneGetMaterialPreviewFileName", CorvaneGetMaterialPreviewFileName, 0);
    rb_define_method(submodule, "CorvaneMaterialPreviewRender", CorvaneMaterialPreviewRender, 4);
  }
};

const RubyMaterialPreview Registration;

}  // namespace

// Outside the unnamed namespace, so that other sources can call it; empty while there is no
// preview object.
std::wstring PreviewInstanceName() { return Holder.process ? Holder.process->GetInstanceName() : std::wstring(); }

}  // namespace CorvaneRubyExtension
