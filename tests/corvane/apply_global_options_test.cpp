/*
 * Checks that the fields of a command-line record reach the engine's process-wide settings, and
 * that the cache option deletes the right files. The settings outlive each call, so the first test
 * applies an empty record, then a full one, then an empty one again, and looks at what changed and
 * what stayed. That order matters, because the defaults can be seen only before an option has been
 * given in this process.
 */
#include "corvane/CommandLineOptions.h"

#include <fstream>

#include <gtest/gtest.h>

#include "corvane/AppFolders.h"
#include "foundation/GlobalOptions.h"
#include "foundation/SeedOption.h"
#include "platform/ScratchFolder.h"
#include "scene/RenderSettings.h"

namespace {

namespace fs = std::filesystem;
using Orvex::CommandLineOptions;
using Orvex::Pixel::Position;
using Orvex::Pixel::Region;

TEST(ApplyGlobalOptions, AbsentOptionsKeepTheDefaultsAndGivenOnesReachTheEngine) {
  Orvex::ApplyGlobalOptions(CommandLineOptions{});
  // Fetched once: the checks after each later call read the new values through this same
  // reference.
  const Orvex::RenderSettings& settings = Orvex::GetRenderSettings();
  EXPECT_FALSE(settings.GetRequestedRegion());
  EXPECT_EQ(settings.GetBucketWidth(), 128u);
  EXPECT_EQ(settings.GetBucketHeight(), 128u);
  EXPECT_EQ(settings.GetOverlap(), 2u);
  // This default is not fixed by the test; it is remembered and inverted below, so that the option
  // makes a visible change whichever value it had.
  const bool traceOptionsRetrace = settings.GetAlwaysRetrace();
  EXPECT_FALSE(Orvex::GetSeedOption());
  EXPECT_FALSE(Orvex::DisableSkySpecular());

  CommandLineOptions options;
  options.region = Region(10, 20, 30, 40);
  options.bucket = Position(64, 32);
  options.overlap = 7;
  options.alwaysRetrace = !traceOptionsRetrace;
  options.seed = 42;
  options.disableSkySpecular = true;
  options.elements = true;
  options.banding = true;
  Orvex::ApplyGlobalOptions(options);
  EXPECT_EQ(settings.GetRequestedRegion(), Region(10, 20, 30, 40));
  EXPECT_EQ(settings.GetBucketWidth(), 64u);
  EXPECT_EQ(settings.GetBucketHeight(), 32u);
  EXPECT_EQ(settings.GetOverlap(), 7u);
  EXPECT_EQ(settings.GetAlwaysRetrace(), !traceOptionsRetrace);
  EXPECT_EQ(Orvex::GetSeedOption(), 42u);
  EXPECT_TRUE(Orvex::DisableSkySpecular());
  EXPECT_EQ(Orvex::GetGlobalOptionFlags(), (Orvex::GlobalOptionFlags{true, false, true}));

  // The flags follow the record; the sky-specular switch is never cleared again.
  Orvex::ApplyGlobalOptions(CommandLineOptions{});
  EXPECT_EQ(Orvex::GetGlobalOptionFlags(), Orvex::GlobalOptionFlags{});
  EXPECT_TRUE(Orvex::DisableSkySpecular());
  // An absent bucket leaves the earlier 64 in place and does not bring back 128.
  EXPECT_EQ(settings.GetBucketWidth(), 64u);
}

TEST(ApplyGlobalOptions, ClearCachesEmptiesOnlyThisInstancesTextureCacheAndTheVintroCache) {
  const testing_support::ScratchFolder scratch;
  const testing_support::ScopedEnvironmentVariable data{"XDG_DATA_HOME", (scratch / "data").string()};
  const fs::path product = scratch / "data" / "Kivoran" / "CorVane";
  // "other" is the control: it belongs to a different instance and must survive.
  for (const fs::path& folder :
       {product / "TextureCache" / "preview1", product / "TextureCache" / "other", product / "VintroCache"}) {
    fs::create_directories(folder);
    std::ofstream(folder / "entry") << "x";
  }

  CommandLineOptions options;
  options.instanceName = "preview1";
  options.clearCaches = true;
  Orvex::ApplyGlobalOptions(options);

  EXPECT_EQ(Orvex::InstanceName(), L"preview1");
  // Only the entries are checked, so this holds whether the folders are removed or just emptied.
  EXPECT_FALSE(fs::exists(product / "TextureCache" / "preview1" / "entry"));
  EXPECT_FALSE(fs::exists(product / "VintroCache" / "entry"));
  EXPECT_TRUE(fs::exists(product / "TextureCache" / "other" / "entry"));
}

}  // namespace
