#include "corvane/EngineStartup.h"

#include <cstdlib>

#include "foundation/SampleAllocator.h"
#include "foundation/Statistics.h"
#include "foundation/WorkerGenerators.h"
#include "framebuffer/FilterTable.h"
#include "geometry/GeometryNodeMakers.h"
#include "gi/InstallGlobalIllumination.h"
#include "interface/MessageTypeRegistry.h"
#include "lights/LightNodeMakers.h"
#include "maps/MapNodeMakers.h"
#include "materials/InstallMaterials.h"
#include "output/ImageLoading.h"
#include "output/OutputImagePipeline.h"
#include "scene/FramebufferLock.h"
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
  InitFilterTable();
  std::atexit(DestroyFilterTable);
  DefaultSampleHeap();
  InitWorkerMersenneGenerators();
  InitWorkerSobol1Generators();
  InitWorkerSobol2Generators();

  // The engine's layers: the image pipeline (with the gamma 2.2 correction and the tone mapper
  // holder), the materials and GI layers and the builders of nodes from messages.
  InstallImagePipeline();
  InstallMaterials();
  InstallGlobalIllumination();
  InstallGeometryNodeMakers();
  InstallLightNodeMakers();
  InstallMapNodeMakers();
}

}  // namespace Orvex
