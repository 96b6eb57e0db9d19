// The whole change road of the renderer: bytes read as messages, queued in a change list,
// applied to the process's scene as the render thread applies them, then the scene committed and
// prepared with its tree built, and one pass traced over a 4 x 4 image without GI, so that cameras,
// materials, maps and lights are shaded. Malformed but decodable scenes must end in log lines,
// never in a crash, a hang or a sanitizer finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include <boost/signals2/signal.hpp>

#include "corvane/EngineStartup.h"
#include "foundation/PoissonDiscTable.h"
#include "foundation/TraceContext.h"
#include "interface/MemoryStreams.h"
#include "interface/ProtocolErrors.h"
#include "interface/Serialize.h"
#include "interface/commands/MessageTypeList.h"
#include "renderer/EngineTraceServices.h"
#include "renderer/RegionRenderer.h"
#include "scene/ChangeList.h"
#include "scene/NodeTable.h"
#include "scene/RendererInterface.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

namespace {

namespace I = Orvex::Interface;

// The render thread's part in the handlers: it takes filters and exposures and hears of cancels.
class PassRenderer final : public Orvex::RendererInterface {
 public:
  boost::signals2::connection ConnectRenderFinished(const Listener& listener) override {
    return renderFinished.connect(listener);
  }
  Orvex::SceneChangeInvalidation SetExposure(const I::ExposureControl&) override { return {}; }
  void SetFilter(std::shared_ptr<const Orvex::Filter>) override {}
  void CancelRender() override {}

  boost::signals2::signal<void()> renderFinished;
};

// Writing movies names files anywhere; everything else a message does stays in the process or
// reads files only.
bool Applicable(const I::Subclassable& message) { return dynamic_cast<const I::MakeMovie*>(&message) == nullptr; }

// Made with the engine: its first, image-sized grids take long to build.
Orvex::RegionRenderer& TinyRegion() {
  static Orvex::RegionRenderer region(nullptr);
  return region;
}

// One tracing pass and its display update over a 4 x 4 image, as the render machine makes them
// once the scene is ready. The samples are given back before the next input changes the scene.
void TraceOnePass() {
  if (!Orvex::IsSceneReady()) return;
  Orvex::RegionRenderer& region = TinyRegion();
  region.DistributeSamples(4, 4);
  region.RestartSampling();
  // Applying changes asks a running pass to stop; this pass starts after them, as each pass of
  // the render machine does.
  Orvex::SetSkipWait(false);
  region.TracePass(Orvex::TraceContext());
  region.UpdateDisplay();
  region.DeleteSamples();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Orvex::InitialiseEngine();
  Orvex::InstallEngineTraceServices();
  TinyRegion().DistributeSamples(4, 4);
  // The jitter table of the first positions, built once for the process.
  Orvex::GetPoissonDiscTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Orvex::NodeTable nodeTable;
  static PassRenderer renderer;

  // Every input starts from an empty scene.
  Orvex::ChangeList changes;
  changes.Add(std::make_shared<I::ClearScene>());
  Orvex::MemoryInput in({data, size});
  try {
    while (in.Remaining() > 0) {
      std::shared_ptr<I::Subclassable> message;
      I::SerializeMessage(message, in);
      if (Applicable(*message)) changes.Add(std::move(message));
    }
  } catch (const I::StreamDesync&) {
  } catch (const I::TooBigForArchitecture&) {
  } catch (const Orvex::OrvexIOException&) {
  } catch (const std::length_error&) {
  } catch (const std::bad_alloc&) {
  }

  try {
    // A cancel or a save without its continue flag stops one application; the rest follows.
    while (changes.HasChanges()) changes.ApplyAll(nodeTable, renderer);
    Orvex::Scene& scene = Orvex::GetGlobalScene();
    scene.Update();
    Orvex::PrepareScene(scene);
    TraceOnePass();
  } catch (const std::bad_alloc&) {
    // The scene asked for more memory than the run allows: the program ends as for any
    // allocation failure.
  }
  renderer.renderFinished.disconnect_all_slots();
  return 0;
}
