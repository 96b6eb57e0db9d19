/*
 * Passes the parsed command line on to the render settings and global options. Most settings are
 * touched just when their option was given, while the three menu and technique flags are set on
 * every call.
 */
#include "corvane/CacheFolders.h"
#include "corvane/CommandLineOptions.h"
#include "foundation/GlobalOptions.h"
#include "foundation/SeedOption.h"
#include "foundation/StringConversions.h"
#include "scene/RenderSettings.h"

namespace Orvex {

void ApplyGlobalOptions(const CommandLineOptions& options) {
  RenderSettings& settings = GetRenderSettings();
  if (options.region) settings.SetRequestedRegion(options.region);
  if (options.bucket) settings.SetBucketSize(options.bucket->x, options.bucket->y);
  if (options.overlap) settings.SetOverlap(*options.overlap);
  if (options.alwaysRetrace) settings.SetAlwaysRetraceOverride(options.alwaysRetrace);
  if (options.seed) SetSeedOption(options.seed);
  if (options.disableSkySpecular) SetDisableSkySpecular();
  if (!options.instanceName.empty()) AppendToInstanceName(ToWideString(options.instanceName));
  SetGlobalOptionFlags({options.banding, options.diagnostics, options.elements});
  // Must follow the instance name step, because InstanceName() selects the texture cache folder
  // that is cleared.
  if (options.clearCaches) {
    CleanTextureCache(InstanceName(), false);
    ClearVintroCache(InstanceName());
  }
}

}  // namespace Orvex
