#include "corvane/EngineStartup.h"

#include "foundation/SampleAllocator.h"
#include "foundation/Statistics.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/GeometryNodeMakers.h"
#include "interface/MessageTypeRegistry.h"
#include "scene/FramebufferLock.h"
#include "scene/InvalidationAccumulator.h"
#include "scene/SceneGlobals.h"

namespace Orvex {

void InitialiseEngine() {
  // Shared by every later object, so destroyed after all of them.
  Interface::MessageTypeRegistry::Instance();
  GetThreadStatisticsList();
  GetFramebufferLock();

  // The scene (address 0), the unattached root (address 1) and the other engine globals.
  GetGlobalScene();
  GetUnattachedRoot();
  GetInvalidationAccumulator();
  DefaultSampleHeap();
  InitWorkerMersenneGenerators();
  InitWorkerSobol1Generators();
  InitWorkerSobol2Generators();

  // The layers that build nodes from messages.
  InstallGeometryNodeMakers();
}

}  // namespace Orvex
