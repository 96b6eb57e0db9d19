/*
 * Counts a handful of nodes of different kinds and compares the whole printed report as text. The
 * statistics learn what a node is from a classifier function installed by the fixture, so it has
 * to be in place before the first count. A change to the report's wording or spacing breaks the
 * comparison.
 */
#include "../maps/TextureFixtures.h"
#include "lights/PointLight.h"
#include "maps/CheckerMap.h"
#include "maps/TextureMap2D.h"
#include "materials/MatteMaterial.h"
#include "materials/SceneNodeClassification.h"
#include "scene/Group.h"
#include "scene/SceneStatistics.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Orvex;

namespace {

class SceneStatisticsKinds : public testing::Test {
protected:
    // The classifier is set for the whole program, so the destructor takes it out again for the
    // tests that follow.
    SceneStatisticsKinds() { SetSceneNodeClassifier(&ClassifySceneNode); }
    ~SceneStatisticsKinds() override { SetSceneNodeClassifier(nullptr); }
};

TEST_F(SceneStatisticsKinds, LightsMaterialsAndMapsAreCountedApart)
{
    const testing_support::TextureFolder folder;
    Interface::Maps::Texture2D texture;
    // The unusual size of 65 by 3 comes back in the report's LDR line, which shows that it was
    // read from the image.
    texture.fileName = folder.WriteUniformPng("t.png", 65, 3, {1, 2, 3, 4});

    SceneStatistics statistics;
    statistics.Count(*MakeNode<PointLight>(Interface::PointLight{}));
    statistics.Count(*MakeNode<MatteMaterial>(Interface::Materials::Matte{}));
    statistics.Count(*MakeNode<MatteMaterial>(Interface::Materials::Matte{}));
    statistics.Count(*MakeNode<CheckerMap>(Interface::Maps::Checker{}));
    statistics.Count(*MakeNode<TextureMap2D>(texture));
    statistics.Count(*MakeNode<Group>());
    statistics.Count(*MakeNode<SceneNode>());

    std::ostringstream report;
    statistics.Print(report);
    EXPECT_EQ(report.str(), "\n"
                            "Scene Information:\n"
                            "==================\n"
                            "Meshes: 1\n"
                            "Lights: 1\n"
                            "Cameras: -1\n"
                            "Materials: 2\n"
                            "Total Maps: 2\n"
                            "Procedural Maps: 1\n"
                            "Texture Maps: 1\n"
                            "    (1) LDR: 65x3\n"
                            "Other Nodes: 1\n"
                            "\n");
}

} // namespace
