#include "corvane/EngineStartup.h"

#include <cstdlib>
#include <memory>

#include "foundation/SampleAllocator.h"
#include "foundation/Statistics.h"
#include "foundation/WorkerGenerators.h"
#include "framebuffer/FilterTable.h"
#include "geometry/GeometryNodeMakers.h"
#include "interface/MessageTypeRegistry.h"
#include "output/GammaColourCorrection.h"
#include "output/ImageLoading.h"
#include "output/ToneMapperHolder.h"
#include "scene/FramebufferLock.h"
#include "scene/GlobalColourCorrection.h"
#include "scene/InvalidationAccumulator.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

void InitialiseEngine() {
  // Shared by every later object, so destroyed after all of them.
  InstallFreeImageMessageHandler();
  Interface::MessageTypeRegistry::Instance();
  GetThreadStatisticsList();
  GetFramebufferLock();

  // The scene (address 0), the unattached root (address 1) and the other engine globals.
  GetGlobalScene();
  GetUnattachedRoot();
  GetInvalidationAccumulator();
  SetGlobalColourCorrection(std::make_unique<ColourCorrection::GammaColourCorrection>(2.2f, 2.2f, 2.2f));
  ToneMapperHolder::GetActive();
  InitFilterTable();
  std::atexit(DestroyFilterTable);
  DefaultSampleHeap();
  InitWorkerMersenneGenerators();
  InitWorkerSobol1Generators();
  InitWorkerSobol2Generators();

  // The layers that build nodes from messages.
  InstallGeometryNodeMakers();
}

}  // namespace Orvex
