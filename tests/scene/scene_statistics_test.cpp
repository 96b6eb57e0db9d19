/*
 * Checks the text that the statistics print and what a reset leaves behind. Each test feeds
 * freshly made nodes to Count one at a time, with no scene tree around them, and compares the
 * printed report or a getter with fixed values.
 */
#include "scene/Asserter.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/SceneStatistics.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Orvex;

namespace {

std::string Report(const SceneStatistics& statistics)
{
    std::ostringstream out;
    statistics.Print(out);
    return out.str();
}

TEST(SceneStatistics, ReportText)
{
    SceneStatistics statistics;
    // Of the five nodes, the single camera prints as "Cameras: 0"; the other four split into two
    // under Meshes and two under Other Nodes.
    statistics.Count(*MakeNode<Group>());
    statistics.Count(*MakeNode<Group>());
    statistics.Count(*MakeNode<Camera>(Interface::Camera{}));
    statistics.Count(*MakeNode<Asserter>());
    statistics.Count(*MakeNode<SceneNode>());

    // The whole text is compared, so a changed label, blank line or order of lines fails here too.
    EXPECT_EQ(Report(statistics), "\n"
                                  "Scene Information:\n"
                                  "==================\n"
                                  "Meshes: 2\n"
                                  "Lights: 0\n"
                                  "Cameras: 0\n"
                                  "Materials: 0\n"
                                  "Total Maps: 0\n"
                                  "Procedural Maps: 0\n"
                                  "Texture Maps: 0\n"
                                  "Other Nodes: 2\n"
                                  "\n");
}

TEST(SceneStatistics, ResetZeroesAndASceneWithoutCamerasReportsMinusOne)
{
    SceneStatistics statistics;
    statistics.Count(*MakeNode<Camera>(Interface::Camera{}));
    statistics.Count(*MakeNode<Group>());
    statistics.Reset();
    EXPECT_EQ(statistics.GetMeshes(), 0);
    // The printed camera number is one below the number counted: one camera gives 0 above, and
    // none after Reset gives -1. The leading newline in the search text ties the match to the
    // start of a line.
    EXPECT_NE(Report(statistics).find("\nCameras: -1\n"), std::string::npos);
}

} // namespace
