/*
 * Applies single command messages to the global scene and checks what each leaves behind. A test
 * sends a message through the fixture's Apply, then reads the scene, the log, the node table or
 * the change bits that tell which kind of change was reported. Since those bits stay set until
 * ResetChangeKindWord is called, tests reset them before looking at the next message. Materials,
 * maps and cache files are played by a fake layer, rendering and movies by recording doubles.
 */
#include "ApplyFixture.h"
#include "NodeDoubles.h"
#include "foundation/TraceDoubles.h"

#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "scene/KDTreeBuildProgress.h"
#include "scene/NamedTimer.h"
#include "scene/Scene.h"
#include "scene/SceneStatistics.h"

#include <sstream>

using namespace Orvex;
using namespace SceneTest;

namespace {

using Addresses = std::vector<std::uint32_t>;

// Lives at namespace scope because MakeTrackedPlane is registered as a plain function, which
// cannot carry a counter of its own.
int planesDestroyed = 0;

updateable_ptr<SceneNode, SceneNode> MakeTrackedPlane(const I::Plane&, const NodeTable&)
{
    return MakeNode<LayerGeometry>(&planesDestroyed);
}

class CommandHandlers : public ApplyTest {
protected:
    // A new fixture object is built for each test, so the count starts at 0 every time.
    CommandHandlers() { planesDestroyed = 0; }
};

TEST_F(CommandHandlers, ClearSceneEmptiesEverythingAndAlwaysRestarts)
{
    Apply(I::ClearScene{});
    // The bits are the same with nothing to clear, and addresses 0 and 1, the global scene and the
    // unattached root, stay in the table.
    EXPECT_EQ(Bits(), 0x11); // also on an empty scene
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1}));

    // Builds up the state that ClearScene has to drop: nodes, a child of the scene, an active
    // camera, a material override and the committed flag.
    Apply(GroupAt(10));
    Apply(CameraAt(20));
    Apply(GroupAt(40));
    layer.materials.insert(Node(40));
    Apply(Parent(0, 10));
    Apply(At<I::SetActiveCamera>(20));
    I::MaterialOverride override;
    override.material = 40;
    Apply(override);
    Apply(I::Commit{});
    // Without this reset the bits of the messages above would mix with those of the ClearScene
    // under test.
    ResetChangeKindWord();

    Apply(I::ClearScene{});
    EXPECT_EQ(Bits(), 0x11);
    EXPECT_EQ(TableAddresses(), (Addresses{0, 1}));
    EXPECT_EQ(Node(0), &GetGlobalScene());
    EXPECT_EQ(Node(1), &GetUnattachedRoot());
    EXPECT_TRUE(GetGlobalScene().GetChildren().empty());
    EXPECT_EQ(GetActiveCamera(), nullptr);
    EXPECT_EQ(GetMaterialOverride().material, nullptr);
    EXPECT_FALSE(GetMaterialOverride().overrideAll);
    EXPECT_EQ(GetSceneStatistics().GetMeshes(), 0);
    EXPECT_FALSE(IsSceneCommitted());
}

TEST_F(CommandHandlers, ClearSceneReleasesTheNodesParkedUnderTheUnattachedRoot)
{
    // While this object lives, a plane message creates a node that counts its own destruction.
    const ScopedMaker<I::Plane> planes(&MakeTrackedPlane);
    I::Plane plane;
    plane.address = 10;
    Apply(plane);
    // Address 1 is the unattached root, so the plane is held by the tree as well as listed in the
    // table; the count reaches 1 only when both let go.
    Apply(Parent(1, 10));
    Apply(I::ClearScene{});
    EXPECT_EQ(planesDestroyed, 1);
    EXPECT_TRUE(GetUnattachedRoot().GetChildren().empty());
}

TEST_F(CommandHandlers, ClearSceneKeepsTheGlobalLightAttributes)
{
    I::GlobalLightAttributes lights;
    lights.lightScale = 2.0f;
    Apply(lights);
    Apply(I::ClearScene{});
    EXPECT_FLOAT_EQ(GetGlobalScene().GetGlobalLightAttributes().lightScale, 2.0f);
    // Puts the default attributes back, since ClearScene leaves them as they are.
    Apply(I::GlobalLightAttributes{});
}

TEST_F(CommandHandlers, GlobalLightAttributesReportOnlyChanges)
{
    Apply(I::GlobalLightAttributes{});
    EXPECT_EQ(Bits(), 0);
    I::GlobalLightAttributes warmer;
    // One component of one colour is enough to count as a change, and it is reported as 0x02, not
    // as the 0x01 of the background and material messages.
    warmer.lightColour2.g = 0.5f;
    Apply(warmer);
    EXPECT_EQ(Bits(), 0x02);
    EXPECT_FLOAT_EQ(GetGlobalScene().GetGlobalLightAttributes().lightColour2.g, 0.5f);
    Apply(I::GlobalLightAttributes{});
}

class BackgroundAttributes : public CommandHandlers {
protected:
    BackgroundAttributes()
    {
        Apply(GroupAt(50));
        // Node 50 is an ordinary group; this entry makes the fake layer treat it as a colour map.
        layer.maps[Node(50)] = test::MapHandle(map);
        ResetChangeKindWord();
    }
    // The destructor body runs before the members are destroyed, so the global background lets go
    // of the map while the map still exists.
    ~BackgroundAttributes() override { GetGlobalScene().GetBackground().Reset(); }

    static I::GlobalBackgroundAttributes Attributes(bool useMap)
    {
        I::GlobalBackgroundAttributes message;
        message.useMap = useMap;
        message.mapAddress = 50;
        return message;
    }

    test::FakeTraceServices services;
    test::FakeMap map{Colour(1, 0, 0, 1)};
};

TEST_F(BackgroundAttributes, AttributesReportOnlyChanges)
{
    // The message names map 50, but with useMap off it changes nothing and so reports nothing.
    Apply(Attributes(false));
    EXPECT_EQ(Bits(), 0);

    Apply(Attributes(true));
    const Orvex::Background& background = GetGlobalScene().GetBackground();
    EXPECT_EQ(background.GetMap(), test::MapHandle(map));
    EXPECT_EQ(background.useMap, 1);
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();

    Apply(Attributes(true));
    EXPECT_EQ(Bits(), 0);

    I::GlobalBackgroundAttributes brighter = Attributes(true);
    // Only the multiplier differs from the attributes in place; it arrives as the background's
    // intensity.
    brighter.multiplier = 2.0f;
    Apply(brighter);
    EXPECT_EQ(Bits(), 0x01);
    EXPECT_FLOAT_EQ(background.intensity, 2.0f);
}

TEST_F(BackgroundAttributes, ClearingTheUseMapFlagKeepsTheMap)
{
    Apply(Attributes(true));
    ResetChangeKindWord();
    // Turning the flag off is a reported change of its own, although the message names the same
    // map and the map stays bound.
    Apply(Attributes(false));
    const Orvex::Background& background = GetGlobalScene().GetBackground();
    EXPECT_EQ(background.GetMap(), test::MapHandle(map));
    EXPECT_EQ(background.useMap, 0);
    EXPECT_EQ(Bits(), 0x01);
}

TEST_F(CommandHandlers, CommitSetsTheCommittedFlagAndLogsTheReport)
{
    Apply(I::Commit{});
    EXPECT_TRUE(IsSceneCommitted());
    EXPECT_NE(Log().find("\nScene Information:\n==================\nMeshes: 0\n"), std::string::npos);
    EXPECT_EQ(Bits(), 0);
}

TEST_F(CommandHandlers, UpdateProgressReachesTheRegisteredProgressObject)
{
    I::UpdateProgress update;
    update.progress = 42;
    Apply(update); // nothing registered
    KDTreeBuildProgress progress;
    SetKDTreeBuildProgress(&progress);
    Apply(update);
    // Unregisters the object before it goes out of scope, as the registration is a raw pointer to
    // a local.
    SetKDTreeBuildProgress(nullptr);
    EXPECT_EQ(progress.GetProgress(), 42);
}

TEST_F(CommandHandlers, SaveImageAsRecordsTheSaveAndStopsUnlessToldToContinue)
{
    I::SaveImageAs save;
    save.path = L"/images/final.png";
    save.alpha = true;
    save.exitAfterSave = true;
    Apply(save);
    const PendingImageSave& pending = GetPendingImageSave();
    EXPECT_TRUE(pending.pending);
    EXPECT_EQ(pending.path, L"/images/final.png");
    EXPECT_TRUE(pending.alpha);
    EXPECT_TRUE(pending.exitAfterSave);
    EXPECT_TRUE(applier.stop);

    // The stop flag stays set once raised, so it is lowered by hand; otherwise the second save
    // could not show that it leaves the flag alone.
    applier.stop = false;
    save.continueApplying = true;
    Apply(save);
    EXPECT_FALSE(applier.stop);
}

TEST_F(CommandHandlers, CancelRenderCancelsAndStops)
{
    Apply(I::CancelRender{});
    EXPECT_EQ(renderer.cancels, 1);
    EXPECT_TRUE(applier.stop);
    EXPECT_EQ(Bits(), 0);
}

TEST_F(CommandHandlers, StartFinalImageTimerNamesTheTimer)
{
    I::StartFinalImageTimer timer;
    timer.timerName = "FinalImageTime (a.png)";
    Apply(timer);
    std::ostringstream out;
    LogNamedTimer(out);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // output begins with the timer's name.
    EXPECT_EQ(out.str().rfind("FinalImageTime (a.png): ", 0), 0u) << out.str();
}

TEST_F(CommandHandlers, MakeMovieWritesTheFramesAndLogsTheOutcome)
{
    I::MakeMovie movie;
    movie.path = L"/movies/walk.wmv";
    // 25 over 1 is 25 frames per second; numerator and denominator differ so that swapping them
    // would be noticed.
    movie.frameRateDenominator = 1;
    movie.frameRateNumerator = 25;
    movie.frames = {L"a.png", L"b.png"};
    Apply(movie);
    ASSERT_EQ(pipeline.movies.size(), 1u);
    EXPECT_EQ(pipeline.movies[0].path, L"/movies/walk.wmv");
    EXPECT_EQ(pipeline.movies[0].frames, movie.frames);
    EXPECT_EQ(pipeline.movies[0].numerator, 25);
    EXPECT_EQ(pipeline.movies[0].denominator, 1);
    EXPECT_NE(Log().find("Wrote movie file: /movies/walk.wmv\n"), std::string::npos);

    // A failed write is only logged: the change bits stay 0 after both outcomes.
    pipeline.moviesSucceed = false;
    Apply(movie);
    EXPECT_NE(Log().find("Failed to write movie file: /movies/walk.wmv\n"), std::string::npos);
    EXPECT_EQ(Bits(), 0);
}

TEST_F(CommandHandlers, MaterialOverride)
{
    Apply(GroupAt(40));
    layer.materials.insert(Node(40));
    const auto overrideWith = [](std::int32_t material, bool all) {
        I::MaterialOverride message;
        message.material = material;
        message.overrideAll = all;
        return message;
    };

    Apply(overrideWith(0, true)); // clearing reports a change even without an override
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();

    Apply(overrideWith(40, true));
    EXPECT_EQ(FakeMaterialLayer::NodeOf(GetMaterialOverride().material), Node(40));
    EXPECT_TRUE(GetMaterialOverride().overrideAll);
    EXPECT_EQ(Bits(), 0x01);
    ResetChangeKindWord();

    // Repeating the same override reports nothing; changing only the overrideAll flag, with
    // material 40 kept, does.
    Apply(overrideWith(40, true));
    EXPECT_EQ(Bits(), 0);
    Apply(overrideWith(40, false));
    EXPECT_EQ(Bits(), 0x01);
    EXPECT_FALSE(GetMaterialOverride().overrideAll);
}

// The cache file must lie directly in the texture cache folder. The first purge meets that with
// 42.tcf and is carried out.
TEST_F(CommandHandlers, PurgeTouchesOnlyACacheFileInTheCacheFolder)
{
    I::PurgeTextureCacheFile purge;
    purge.path = L"/textures/brick.png";
    Apply(purge);
    EXPECT_EQ(layer.purged, (std::vector<std::wstring>{L"/cache/TextureCache/42.tcf"}));

    // In turn: a file elsewhere, a path that climbs out through "..", a file in a subfolder, the
    // folder itself without a file name, and a path that matches only the beginning of the
    // folder's name.
    const std::wstring outside[] = {L"/textures/brick.png", L"/cache/TextureCache/../brick.png",
                                    L"/cache/TextureCache/sub/42.tcf", L"/cache/TextureCache/", L"/cache/Texture"};
    for (const std::wstring& cacheFile : outside) {
        layer.cacheFileOf = [&cacheFile](const std::wstring&) { return cacheFile; };
        // Remembers the log's length so that the comparison covers just what this purge wrote.
        const std::size_t logged = Log().size();
        Apply(purge);
        EXPECT_EQ(Log().substr(logged), "PurgeTextureCacheFile ignored: the cache file of /textures/brick.png is not "
                                        "in the texture cache folder\n");
    }
    // Still the single purge from the start of the test; none of the five refused paths added one.
    EXPECT_EQ(layer.purged.size(), 1u);
}

} // namespace
