// The scene's sky light, the one source of the sky that portals read, follows the light list.
#include "lights/DirectionalLight.h"
#include "lights/SkyLight.h"

#include "scene/NodeTable.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

using namespace Orvex;

namespace {

Interface::SkyLight ReflectingSky()
{
    Interface::SkyLight m;
    m.sky.skyScale = 1.0f;
    m.sky.skyColour = {0.5f, 0.5f, 0.5f, 1.0f};
    m.sky.skySamples = 8;
    m.sky.reflectedEnvironment = 1;
    return m;
}

class SceneSkyLightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table[0] = scene;
        table[1] = root;
        root->SetAddress(1);
    }
    void TearDown() override { scene->Clear(); }

    template <class T>
    T& Enter(std::int32_t address, updateable_ptr<T, SceneNode> node)
    {
        node->SetAddress(address);
        table[address] = node;
        return *node;
    }

    NodeTable table;
    updateable_ptr<Scene, SceneNode> scene = MakeNode<Scene>();
    updateable_ptr<SceneNode, SceneNode> root = MakeNode<SceneNode>();
};

TEST_F(SceneSkyLightTest, FollowsAttachDetachAndClear)
{
    SkyLight& sky = Enter(5, MakeNode<SkyLight>(ReflectingSky()));
    EXPECT_EQ(scene->GetSkyLight(), nullptr);

    scene->SetParent(*scene, sky);
    EXPECT_EQ(scene->GetSkyLight(), &sky);
    EXPECT_NE(GetReflectionEnvironmentMap(), nullptr); // published on becoming the scene's

    scene->SetParent(*root, sky);
    EXPECT_EQ(scene->GetSkyLight(), nullptr);
    EXPECT_EQ(GetReflectionEnvironmentMap(), nullptr);

    scene->SetParent(*scene, sky);
    scene->Clear();
    EXPECT_EQ(scene->GetSkyLight(), nullptr);
    EXPECT_EQ(GetReflectionEnvironmentMap(), nullptr);
}

TEST_F(SceneSkyLightTest, RemovalAndReplacementNeverLeaveAStaleReference)
{
    SkyLight& sky = Enter(5, MakeNode<SkyLight>(ReflectingSky()));
    scene->SetParent(*scene, sky);
    scene->RemoveNode(sky, table);
    EXPECT_EQ(scene->GetSkyLight(), nullptr);

    // A sky re-sent as another kind of light leaves no sky; the way back makes one again.
    SkyLight& second = Enter(6, MakeNode<SkyLight>(ReflectingSky()));
    scene->SetParent(*scene, second);
    // Held as plain nodes: the reference ring hands each holder the node that takes its place.
    updateable_ptr<SceneNode, SceneNode> sun = MakeNode<DirectionalLight>(Interface::DirectionalLight{});
    sun->SetAddress(6);
    scene->ReplaceNode(second, *sun);
    EXPECT_EQ(scene->GetSkyLight(), nullptr);
    ASSERT_EQ(scene->GetLights().size(), 1u);

    updateable_ptr<SceneNode, SceneNode> third = MakeNode<SkyLight>(ReflectingSky());
    third->SetAddress(6);
    scene->ReplaceNode(*sun, *third);
    EXPECT_EQ(scene->GetSkyLight(), dynamic_cast<SkyLight*>(third.Get()));

    // A sky re-sent as a sky keeps its place and stays the scene's.
    auto resent = MakeNode<SkyLight>(ReflectingSky());
    resent->SetAddress(6);
    scene->ReplaceNode(*third, *resent);
    EXPECT_EQ(scene->GetSkyLight(), dynamic_cast<SkyLight*>(third.Get()));
    EXPECT_NE(scene->GetSkyLight(), nullptr);
}

} // namespace
