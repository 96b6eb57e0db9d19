/*
 * Checks a camera from its message values to the rays it generates, and how a change to it spreads
 * to the rest of the scene. The first tests compare rays, projections and world axes with values
 * worked out by hand. Later ones cover re-sent messages, replacement by other nodes, the hand-over
 * of the active role and messages that must be refused. The last group checks nodes that turn
 * toward the active camera. The active camera, the global scene, the pixel step and the change
 * word are process-wide, so the fixtures and some loops put them back between cases.
 */
#include "ApplyFixture.h"
#include "IntersectableDouble.h"

#include "foundation/Ray.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "scene/NodeTable.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace Orvex;

namespace {

using NodeRef = updateable_ptr<SceneNode, SceneNode>;

// Up and direction are deliberately not of unit length, so a camera that failed to normalise them
// would miss the expected values. They are perpendicular, which makes the right vector exactly (1,
// 0, 0).
Interface::Camera CameraMessage(std::int32_t mode = Camera::Perspective)
{
    Interface::Camera m;
    m.position = {1, 2, 3};
    m.up = {0, 0, 2}; // normalised by the camera
    m.direction = {0, 3, 0};
    m.imagePlaneWidth = 2.0f;
    m.imagePlaneHeight = 1.5f;
    m.imagePlaneDepth = 1.0f;
    m.mode = mode;
    m.depthNear = 0.5f;
    m.depthFar = 100.0f;
    return m;
}

// The camera of CameraMessage looking along +x.
Interface::Camera Turned()
{
    Interface::Camera m = CameraMessage();
    m.direction = {1, 0, 0};
    return m;
}

// EXPECT_FLOAT_EQ allows four units in the last place, which next to zero is practically nothing.
// An expected 0 therefore has to come out as zero, not merely as something small.
void ExpectVectorEq(const Vector3& actual, const Vector3& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// Works in double so that the expected value is rounded to float just once per component. The
// vector must not be zero, since the length is a divisor.
Vector3 Unit(const Vector3& v)
{
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return {float(v.x / length), float(v.y / length), float(v.z / length)};
}

PrimaryEyeRay Generate(const Camera& camera, float x, float y)
{
    PrimaryEyeRay ray({}, {});
    camera.GeneratePrimaryRay(ray, x, y);
    return ray;
}

class CameraTest : public ::testing::Test {
protected:
    // The step sets how far the neighbour rays lie from the main one: 0.01 across and 0.02 down
    // the image.
    void SetUp() override { SetGlobalPixelStep({0.01f, 0.02f}); }
    void TearDown() override
    {
        ClearActiveCamera();
        ResetChangeKindWord();
    }
};

// The middle of the image lies on the viewing axis, so the cosine is 1 and the depth range comes
// through undivided.
TEST_F(CameraTest, PerspectiveCentreRayFollowsTheViewingAxis)
{
    auto camera = MakeNode<Camera>(CameraMessage());
    const PrimaryEyeRay ray = Generate(*camera, 0.5f, 0.5f);
    ExpectVectorEq(ray.origin, {1, 2, 3});
    ExpectVectorEq(ray.direction, {0, 1, 0});
    EXPECT_FLOAT_EQ(ray.GetMinDistance(), 0.5f);
    EXPECT_FLOAT_EQ(ray.GetMaxDistance(), 100.0f);
    EXPECT_TRUE(ray.IsPrimary());
}

TEST_F(CameraTest, PerspectiveOffCentreRayAndItsNeighbours)
{
    // Right = direction × up = (1, 0, 0).
    auto message = CameraMessage();
    message.xOffset = 0.1f;
    message.yOffset = 0.05f;
    message.scale = 2.0f;
    auto camera = MakeNode<Camera>(message);
    const float x = 0.9f, y = 0.7f;
    // The x offset is subtracted while the y offset is added. For (0.9, 0.7), sx is 0.3 and sy is
    // 0.25, which gives (1.2, 1, 0.75) before normalising: each is multiplied by the image size
    // and the scale 2, and the 1 is the image plane depth.
    const auto expectedDirection = [](float px, float py) {
        const float sx = px - 0.5f - 0.1f, sy = py - 0.5f + 0.05f;
        return Unit({sx * 2.0f * 2.0f, 1.0f, sy * 1.5f * 2.0f});
    };
    const PrimaryEyeRay ray = Generate(*camera, x, y);
    const Vector3 d = expectedDirection(x, y);
    ExpectVectorEq(ray.direction, d);
    // The depth range is measured along the viewing axis: near / cos, far / cos.
    EXPECT_FLOAT_EQ(ray.GetMinDistance(), 0.5f / d.y);
    EXPECT_FLOAT_EQ(ray.GetMaxDistance(), 100.0f / d.y);

    ExpectVectorEq(ray.neighbours.rayX.origin, {1, 2, 3});
    ExpectVectorEq(ray.neighbours.rayX.direction, expectedDirection(x + 0.01f, y));
    ExpectVectorEq(ray.neighbours.rayY.origin, {1, 2, 3});
    // The neighbour in y lies at a smaller y, so the step is subtracted here, whereas rayX adds
    // its step.
    ExpectVectorEq(ray.neighbours.rayY.direction, expectedDirection(x, y - 0.02f));
}

TEST_F(CameraTest, ParallelRaysShareTheDirectionAndMoveTheOrigin)
{
    auto camera = MakeNode<Camera>(CameraMessage(Camera::Parallel));
    const PrimaryEyeRay ray = Generate(*camera, 0.75f, 0.25f);
    ExpectVectorEq(ray.direction, {0, 1, 0});
    // sx = 0.25 times width 2, sy = -0.25 times height 1.5.
    ExpectVectorEq(ray.origin, {1.5f, 2.0f, 2.625f});
    EXPECT_FLOAT_EQ(ray.GetMinDistance(), 0.5f);
    EXPECT_FLOAT_EQ(ray.GetMaxDistance(), 100.0f);
    // A step of 0.01 across a width of 2 moves the origin by 0.02, from 1.5 to 1.52. Down the
    // image, 0.02 times 1.5 lowers z by 0.03, from 2.625 to 2.595.
    ExpectVectorEq(ray.neighbours.rayX.origin, {1.52f, 2.0f, 2.625f});
    ExpectVectorEq(ray.neighbours.rayY.origin, {1.5f, 2.0f, 2.595f});
    ExpectVectorEq(ray.neighbours.rayX.direction, {0, 1, 0});
}

TEST_F(CameraTest, UnknownModeProjectsInPerspective)
{
    auto camera = MakeNode<Camera>(CameraMessage(7));
    // At the right edge sx is 0.5, and times width 2 that equals the depth of 1, hence the
    // diagonal (1, 1, 0). A parallel camera would have kept (0, 1, 0) and moved the origin
    // instead.
    const PrimaryEyeRay ray = Generate(*camera, 1.0f, 0.5f);
    ExpectVectorEq(ray.origin, {1, 2, 3});
    ExpectVectorEq(ray.direction, Unit({1, 1, 0}));
}

TEST_F(CameraTest, ExplicitValuesTakeTheMessageDefaultsForTheRest)
{
    // The message below sets only position, image size and mode, so equality also ties the
    // remaining arguments given here to the message's defaults.
    const Camera built({1, 2, 3}, {0, 0, 1}, {0, 1, 0}, 1.0f, 2.0f, 1.5f, 1.0f, Camera::Parallel);
    Interface::Camera message;
    message.position = {1, 2, 3};
    message.imagePlaneWidth = 2.0f;
    message.imagePlaneHeight = 1.5f;
    message.mode = Camera::Parallel;
    EXPECT_TRUE(built == *MakeNode<Camera>(message)); // offsets 0, scale 1, depth 0 to FLT_MAX
    EXPECT_FALSE(built.IsPerspective());
}

TEST_F(CameraTest, DepthWeightsAndProjection)
{
    auto camera = MakeNode<Camera>(CameraMessage()); // depth 0.5 to 100, image 2 x 1.5 at depth 1
    Interface::Transform4x3 t;
    t.rows[3] = {0, 0, 10};
    camera->SetLocalTransform(t);

    // The weight falls linearly from 1 at the near depth to 0 at the far one and is clamped
    // outside: (100 - 50.25) / 99.5 is 0.5, while 0 gives 1 and 200 gives 0.
    const struct {
        float depth, weight;
    } weights[] = {{0.5f, 1.0f}, {50.25f, 0.5f}, {0.0f, 1.0f}, {200.0f, 0.0f}};
    for (const auto& w : weights) {
        EXPECT_FLOAT_EQ(camera->GetDepthWeight(w.depth), w.weight) << w.depth;
        // The same by distance from the world position (1, 2, 13).
        EXPECT_FLOAT_EQ(camera->GetDepthWeightOfPoint({1.0f, 2.0f - w.depth, 13.0f}), w.weight) << w.depth;
    }

    // (1, 2, 6) lies at (1, 2, -4) in the node's space.
    const Vector3 p = camera->Project({1, 2, 6});
    // The local z of -4 gives the factor 0.25, so x is 0.625 and y about 0.833. The third value is
    // not clamped: -4.5 / 99.5 is about -0.045.
    EXPECT_FLOAT_EQ(p.x, 1.0f * 0.25f / 2.0f + 0.5f);
    EXPECT_FLOAT_EQ(p.y, 2.0f * 0.25f / 1.5f + 0.5f);
    EXPECT_FLOAT_EQ(p.z, (-4.0f - 0.5f) / 99.5f);
}

TEST_F(CameraTest, WorldValuesFollowTheNodeTransform)
{
    auto camera = MakeNode<Camera>(CameraMessage());
    // A quarter turn about z, then a shift along x.
    Interface::Transform4x3 t;
    // Each row is the image of one axis and the last is the shift. The position (1, 2, 3) becomes
    // 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 1) + (5, 0, 0) = (3, 1, 3). Directions leave out
    // the shift.
    t.rows = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 0, 0}}};
    camera->SetLocalTransform(t);
    ExpectVectorEq(camera->GetWorldPosition(), {3, 1, 3});
    ExpectVectorEq(camera->GetWorldDirection(), {-1, 0, 0});
    ExpectVectorEq(camera->GetWorldUp(), {0, 0, 1});
    ExpectVectorEq(camera->GetWorldRight(), {0, 1, 0});
}

TEST_F(CameraTest, ResentValuesReportOnlyForTheActiveCamera)
{
    auto active = MakeNode<Camera>(CameraMessage());
    auto inactive = MakeNode<Camera>(CameraMessage());
    SetActiveCamera(*active);

    struct Case {
        const char* what;
        void (*change)(Interface::Camera&);
        bool activeReports;
    };
    // A change of the image plane unit alone reports nothing even for the active camera, unlike
    // the other changed fields here.
    const Case cases[] = {
        {"identical", [](Interface::Camera&) {}, false},
        {"image plane unit only", [](Interface::Camera& m) { m.imagePlaneUnit = 3.0f; }, false},
        {"field of view", [](Interface::Camera& m) { m.imagePlaneHeight = 0.5f; }, true},
        {"offset", [](Interface::Camera& m) { m.yOffset = 0.25f; }, true},
        {"position", [](Interface::Camera& m) { m.position = {0, 0, 0}; }, true},
        {"depth far", [](Interface::Camera& m) { m.depthFar = 10.0f; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = CameraMessage();
        c.change(message);
        // An update swaps values with the incoming node, so each camera needs its own. With a
        // shared one the second camera would receive the first one's old values.
        auto forActive = MakeNode<Camera>(message);
        auto forInactive = MakeNode<Camera>(message);
        EXPECT_EQ(active->UpdateFromMessage(*forActive),
                  c.activeReports ? SceneChangeInvalidation::SceneChanged : SceneChangeInvalidation(0));
        EXPECT_EQ(inactive->UpdateFromMessage(*forInactive), SceneChangeInvalidation(0));
        EXPECT_TRUE(*active == *MakeNode<Camera>(message));
        EXPECT_TRUE(*inactive == *MakeNode<Camera>(message));
        // Exchanged: the incoming node leaves with the previous values.
        active->UpdateFromMessage(*forActive);
        // The second exchange brings both cameras back to the starting values, on which the next
        // case relies.
        inactive->UpdateFromMessage(*forInactive);
    }

    // Values taken over while inactive are in force once the camera is activated.
    auto narrow = CameraMessage();
    // With no width, x has no influence and the ray at the right edge runs along the axis. Had the
    // old width of 2 survived, the direction would have been (1, 1, 0) normalised.
    narrow.imagePlaneWidth = 0.0f;
    inactive->UpdateFromMessage(*MakeNode<Camera>(narrow));
    SetActiveCamera(*inactive);
    ExpectVectorEq(Generate(*GetActiveCamera(), 1.0f, 0.5f).direction, {0, 1, 0});
}

TEST_F(CameraTest, ACameraChangeDropsTheSceneTreeOnlyWhenNodesTurnWithIt)
{
    using Change = void (*)(Camera& active, Camera& inactive);
    const Change moveActive = [](Camera& active, Camera&) { active.UpdateFromMessage(*MakeNode<Camera>(Turned())); };
    // The inactive camera starts out turned to +x, so this message really turns it, to +y, and
    // still nothing is reported.
    const Change moveInactive = [](Camera&, Camera& inactive) {
        EXPECT_EQ(inactive.UpdateFromMessage(*MakeNode<Camera>(CameraMessage())), SceneChangeInvalidation(0));
        ExpectVectorEq(inactive.GetWorldDirection(), {0, 1, 0});
    };
    const Change activateOther = [](Camera&, Camera& inactive) { SetActiveCamera(inactive); };
    struct Case {
        const char* what;
        bool facingNode;
        Change change;
        bool dropped;
    };
    const Case cases[] = {
        {"the active camera turns", true, moveActive, true},
        {"another camera becomes active", true, activateOther, true},
        {"no node faces the camera", false, moveActive, false},
        {"an inactive camera turns", true, moveInactive, false},
    };
    Scene& scene = GetGlobalScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An object that rays can hit, so that the scene has something to build its tree from.
        auto object = MakeNode<SceneTest::IntersectableGroup>();
        scene.SetParent(scene, *object);
        Interface::Group facing;
        facing.facesCamera = c.facingNode;
        auto group = MakeNode<Group>(facing);
        scene.SetParent(scene, *group);
        auto active = MakeNode<Camera>(CameraMessage());
        auto inactive = MakeNode<Camera>(Turned());
        SetActiveCamera(*active);
        SetSceneCommitted(true);
        PrepareScene(scene);
        // The tree has to exist before the change, or finding none afterwards would prove nothing.
        ASSERT_NE(scene.GetKDTree(), nullptr);

        c.change(*active, *inactive);
        EXPECT_EQ(scene.GetKDTree() == nullptr, c.dropped);

        // The scene outlives the loop, so each case leaves it uncommitted and empty for the next.
        SetSceneCommitted(false);
        scene.Clear();
    }
}

TEST_F(CameraTest, NodeOfAnotherClassReplacesAnInactiveCamera)
{
    NodeRef entry = MakeNode<Camera>(CameraMessage());
    auto group = MakeNode<Group>();
    // The update replaces the node itself: the reference in entry is redirected to the group,
    // because a group cannot hand its values to a camera.
    EXPECT_EQ(entry->UpdateFromMessage(*group), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(entry.Get(), group.Get());
}

TEST_F(CameraTest, TheActiveCameraReferenceRefusesANodeOfAnotherClass)
{
    NodeRef entry = MakeNode<Camera>(CameraMessage());
    SetActiveCamera(static_cast<Camera&>(*entry));
    auto group = MakeNode<Group>();
    // The active camera is held by a reference that accepts cameras only, so the replacement
    // throws. The checks below make sure that nothing was left half replaced: both references keep
    // the old camera and the group has gained no parent.
    EXPECT_THROW(entry->UpdateFromMessage(*group), BadCast);
    EXPECT_EQ(static_cast<SceneNode*>(GetActiveCamera()), entry.Get());
    EXPECT_EQ(group->GetParent(), nullptr);
}

TEST_F(CameraTest, TransformChangeOfTheActiveCameraRestarts)
{
    auto active = MakeNode<Camera>(CameraMessage());
    auto other = MakeNode<Camera>(CameraMessage());
    SetActiveCamera(*active);
    EXPECT_EQ(active->TransformChanged(), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(other->TransformChanged(), SceneChangeInvalidation(0));
}

TEST_F(CameraTest, DetachHandsTheActiveRoleToTheHighestOtherAddress)
{
    NodeTable table;
    // Plain pointers, used after a camera's own Detach only for comparison, because the table may
    // have held its last reference.
    std::vector<Camera*> cameras;
    for (std::int32_t address : {3, 7, 5, -2}) {
        auto message = CameraMessage();
        message.address = address;
        auto camera = MakeNode<Camera>(message);
        table[address] = camera;
        cameras.push_back(camera.Get());
    }
    auto group = MakeNode<Group>();
    // Not a camera, so it must be passed over. When -2 goes, address 9 is the highest left, yet
    // the role goes to 7.
    table[9] = group;
    Camera* const at3 = cameras[0];
    Camera* const at7 = cameras[1];
    Camera* const at5 = cameras[2];
    Camera* const atMinus2 = cameras[3];

    SetActiveCamera(*at3);
    EXPECT_EQ(at5->Detach(table), SceneChangeInvalidation(0)); // not active: nothing to hand on
    EXPECT_EQ(GetActiveCamera(), at3);
    EXPECT_EQ(at3->Detach(table), SceneChangeInvalidation::SceneChanged);
    // As a 32-bit unsigned number, -2 is 4294967294, well above 7.
    EXPECT_EQ(GetActiveCamera(), atMinus2); // addresses count as unsigned: -2 is the highest
    EXPECT_FALSE(table.Contains(3));
    EXPECT_EQ(atMinus2->Detach(table), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(GetActiveCamera(), at7);
    EXPECT_EQ(at7->Detach(table), SceneChangeInvalidation::SceneChanged);
    EXPECT_EQ(GetActiveCamera(), nullptr);
    EXPECT_EQ(table.Size(), 1u);
}

// A camera message whose up or direction has no direction of its own is dropped whole.
class CameraMessages : public SceneTest::ApplyTest {};

TEST_F(CameraMessages, AnAxisThatCannotBeNormalisedIsRefused)
{
    Apply(SceneTest::CameraAt(20));
    Apply(SceneTest::At<Interface::SetActiveCamera>(20));
    SceneNode* const camera = Node(20);
    // Creating and activating the camera may have set bits, while the checks below expect none
    // from the refused messages.
    ResetChangeKindWord();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Interface::Point3 up, direction;
        const char* log;
    };
    const Case cases[] = {
        {"zero up", {0, 0, 0}, {0, 1, 0}, "Camera up vector cannot be normalised"},
        {"zero direction", {0, 0, 1}, {0, 0, 0}, "Camera direction vector cannot be normalised"},
        {"NaN direction", {0, 0, 1}, {nan, 1, 0}, "Camera direction vector cannot be normalised"},
        {"infinite up", {0, 0, INFINITY}, {0, 1, 0}, "Camera up vector cannot be normalised"},
        {"underflowing direction", {0, 0, 1}, {0, 1e-30f, 0}, "Camera direction vector cannot be normalised"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Address 20 is the existing active camera, which must keep its values; 21 is unused, and
        // no node may appear there.
        for (std::int32_t address : {20, 21}) {
            Interface::Camera message = SceneTest::CameraAt(address);
            message.up = c.up;
            message.direction = c.direction;
            // Differs from the stored camera, so a message that was applied in part would show up
            // in the comparison below.
            message.imagePlaneHeight = 0.5f;
            Apply(message);
        }
        EXPECT_NE(Log().find(std::string("Message of type 6 dropped: ") + c.log + "\n"), std::string::npos) << Log();
        EXPECT_EQ(Node(20), camera);
        EXPECT_TRUE(static_cast<Camera&>(*camera) == *MakeNode<Camera>(SceneTest::CameraAt(20)));
        EXPECT_FALSE(table.Contains(21));
        EXPECT_EQ(Bits(), 0);
    }
}

// Nodes that face the camera turn about the vertical toward the active camera.
class FacingTest : public CameraTest {
protected:
    static Interface::Camera LookingAlong(const Interface::Point3& direction, const Interface::Point3& up)
    {
        auto m = CameraMessage();
        m.position = {0, 0, 0};
        m.direction = direction;
        m.up = up;
        return m;
    }

    // Builds scene > facing > nestedFacing and facing > plain > deepFacing. Only facing has a
    // transform of its own, a shift to x = 3, so the nodes share that origin and differ only in
    // how they turn.
    void SetUp() override
    {
        CameraTest::SetUp();
        GetGlobalScene().AddChild(*facing);
        facing->AddChild(*nestedFacing);
        facing->AddChild(*plain);
        plain->AddChild(*deepFacing);
        Interface::Transform4x3 t;
        t.rows[3] = {3, 0, 0};
        facing->SetLocalTransform(t);
    }
    // The global scene outlives the fixture, so the nodes are taken out of it before the members
    // go.
    void TearDown() override
    {
        GetGlobalScene().RemoveAllChildren();
        CameraTest::TearDown();
    }

    // Takes a point from the node's space to the world. Mapping (0, 1, 0) shows where the y axis
    // points, with the shift by 3 included.
    static Point Mapped(const SceneNode& node, const Point& p) { return TransformPoint(node.GetWorldTransform().forward, p); }

    updateable_ptr<Group, SceneNode> facing = MakeNode<Group>(FacesCamera());
    updateable_ptr<Group, SceneNode> nestedFacing = MakeNode<Group>(FacesCamera());
    updateable_ptr<Group, SceneNode> plain = MakeNode<Group>();
    updateable_ptr<Group, SceneNode> deepFacing = MakeNode<Group>(FacesCamera());

private:
    static Interface::Group FacesCamera()
    {
        Interface::Group g;
        g.facesCamera = true;
        return g;
    }
};

TEST_F(FacingTest, TurnsTowardTheActiveCamera)
{
    auto camera = MakeNode<Camera>(LookingAlong({1, 0, 0}, {0, 0, 1}));
    SetActiveCamera(*camera);
    // The node's y axis turns to the horizontal side the camera looks at.
    ExpectVectorEq(Mapped(*facing, {0, 1, 0}), {4, 0, 0});
    ExpectVectorEq(Mapped(*facing, {0, 0, 1}), {3, 0, 1});
    // Directly below a facing node: not turned again; two levels below: turned again.
    ExpectVectorEq(Mapped(*nestedFacing, {0, 1, 0}), {4, 0, 0});
    // Each turn takes +y to +x, and a second one takes +x to -y, so the point lands at (0, -1, 0)
    // plus the shift.
    ExpectVectorEq(Mapped(*deepFacing, {0, 1, 0}), {3, -1, 0}); // turned twice

    auto level = MakeNode<Camera>(LookingAlong({0, 1, 0}, {0, 0, 1}));
    SetActiveCamera(*level);
    ExpectVectorEq(Mapped(*facing, {0, 1, 0}), {3, 1, 0}); // a level camera along +y: no turn
}

TEST_F(FacingTest, FollowsEveryTurnOfTheActiveCamera)
{
    struct Case {
        const char* what;
        void (*turn)(Camera&);
    };
    const Case cases[] = {
        {"re-sent message", [](Camera& c) { c.UpdateFromMessage(*MakeNode<Camera>(LookingAlong({1, 0, 0}, {0, 0, 1}))); }},
        {"transform of the camera node",
         [](Camera& c) {
             Interface::Transform4x3 t;
             t.rows = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}}}; // +y turns to +x
             EXPECT_EQ(c.SetLocalTransform(t), SceneChangeInvalidation::SceneChanged);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto camera = MakeNode<Camera>(LookingAlong({0, 1, 0}, {0, 0, 1}));
        SetActiveCamera(*camera);
        ExpectVectorEq(Mapped(*facing, {0, 1, 0}), {3, 1, 0});
        c.turn(*camera);
        // Both ways of turning must end in the same world direction, so one expected result serves
        // for the facing node.
        ExpectVectorEq(camera->GetWorldDirection(), {1, 0, 0});
        ExpectVectorEq(Mapped(*facing, {0, 1, 0}), {4, 0, 0});
    }
}

TEST_F(FacingTest, KeepsItsOrientationWithoutADirectionToTurnTo)
{
    struct Case {
        const char* what;
        bool withCamera;
        Interface::Point3 up;
    };
    // With the view along +x, an up along x leaves no right vector at all. An up of (0, -1, 0)
    // gives direction × up = (0, 0, -1), which is vertical and has no horizontal part to turn by.
    for (const Case& c : {Case{"no active camera", false, {0, 0, 1}}, Case{"up along the view direction", true, {1, 0, 0}},
                          Case{"right vector straight up", true, {0, -1, 0}}}) {
        SCOPED_TRACE(c.what);
        auto camera = MakeNode<Camera>(LookingAlong({1, 0, 0}, c.up));
        if (c.withCamera)
            SetActiveCamera(*camera);
        else
            ClearActiveCamera();
        GetGlobalScene().UpdateWorldTransform(false);
        // Only the shift by 3 remains: the y axis still points along +y.
        ExpectVectorEq(Mapped(*facing, {0, 1, 0}), {3, 1, 0});
    }
}

} // namespace
