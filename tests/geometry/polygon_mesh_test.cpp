/*
 * Sends scene messages through the apply fixture and checks the polygon meshes that result: shared
 * data and trees, refused duplicates, replacement, world bounds and ray intersection. Helpers
 * build the messages, Apply turns them into nodes found by address, and a Parent message puts a
 * node into the scene. Prepare must run before a test relies on world transforms or on a tree, and
 * again after a mesh has moved.
 */
#include "geometry/PolygonMesh.h"

#include "BoxField.h"
#include "MeshFixtures.h"
#include "geometry/GeometryNodeMakers.h"
#include "geometry/MeshKDTree.h"
#include "scene/ApplyFixture.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Orvex;
using namespace SceneTest;
using test::Face;
using test::MakeRay;
using test::MeshMessage;
using test::RayKind;

namespace {

I::PolygonMesh SquareAt(std::int32_t address)
{
    // Unit square in the plane z = 0, cut along the diagonal from (1, 0) to (0, 1). Both faces
    // wind the same way, counterclockwise seen from +z.
    return MeshMessage({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {Face(0, 1, 2), Face(1, 3, 2)}, address);
}

I::DuplicatePolygonMesh DuplicateOf(std::int32_t address, std::int32_t source)
{
    I::DuplicatePolygonMesh message;
    message.address = address;
    message.source = source;
    return message;
}

I::SetTransform Moved(std::int32_t address, const Matrix3x4& m)
{
    I::SetTransform message;
    message.address = address;
    // The twelve floats are four rows of three: the linear part in the first three, the shift in
    // the last.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            message.transform.rows[row][column] = m[row * 3 + column];
    return message;
}

// A turn that float arithmetic cannot undo exactly, a scale and a shift.
Matrix3x4 Skewed(const Vector3& shift)
{
    TransformPair turn = test::Placement(Normalise({1, 2, 3}), 0.7f, shift);
    Matrix3x4 m = turn.forward;
    // Scales the linear part alone, so the shift stays as the caller gave it.
    for (int k = 0; k < 9; ++k)
        m[k] *= 3.0f;
    return m;
}

class MeshMessages : public ApplyTest {
protected:
    MeshMessages() { InstallGeometryNodeMakers(); }

    // The node must exist; one of another type makes the reference cast throw std::bad_cast, which
    // fails the test.
    PolygonMesh& Mesh(std::int32_t address) const { return dynamic_cast<PolygonMesh&>(*Node(address)); }

    // What the render preparation does before tracing.
    void Prepare()
    {
        // Update goes first, since it drops the tree of a moved mesh; preparing the objects then
        // builds the missing one. The other way round the new tree would be dropped at once.
        GetGlobalScene().Update();
        for (Intersectable* const object : GetGlobalScene().GetIntersectables())
            object->Prepare();
    }
};

TEST_F(MeshMessages, DuplicatesShareOneMeshDataAndOneTree)
{
    Apply(SquareAt(10));
    Apply(DuplicateOf(11, 10));
    Apply(DuplicateOf(12, 11));
    for (const std::int32_t address : {10, 11, 12})
        Apply(Parent(0, address));
    Prepare();

    PolygonMesh& original = Mesh(10);
    EXPECT_EQ(Mesh(11).GetSharedMeshData(), original.GetSharedMeshData());
    EXPECT_EQ(Mesh(12).GetSharedMeshData(), original.GetSharedMeshData());
    EXPECT_EQ(original.GetMeshData().records.size(), 2u);
    const MeshKDTree* const tree = original.GetMeshData().tree.get();
    ASSERT_NE(tree, nullptr);

    // Moving one duplicate does not touch the tree until that mesh updates;
    // the update drops it for all, and the next preparation builds one again.
    Apply(Moved(11, Skewed({20, 0, 0})));
    EXPECT_NE(original.GetMeshData().tree, nullptr);
    GetGlobalScene().Update();
    EXPECT_EQ(original.GetMeshData().tree, nullptr);
    Prepare();
    EXPECT_NE(original.GetMeshData().tree, nullptr);

    // The moved duplicate is hit where it now stands, the others where they were.
    auto ray = MakeRay(RayKind::Eye, {0.25f, 0.25f, 1}, {0, 0, -1});
    EXPECT_TRUE(original.Intersect(*ray));
    // A fresh ray, since Intersect records its hit in the one it is given.
    auto missed = MakeRay(RayKind::Eye, {0.25f, 0.25f, 1}, {0, 0, -1});
    EXPECT_FALSE(Mesh(11).Intersect(*missed));
}

TEST_F(MeshMessages, DuplicatesOfWhatIsNoMeshAreRefused)
{
    I::Plane plane;
    plane.address = 20;
    plane.normal = {0, 0, 1};
    Apply(plane);
    Apply(SquareAt(10));
    const struct {
        std::int32_t source;
        const char* text;
    } refusals[] = {
        {0, "Invalid scene node"},
        {99, "No such scene node"},
        {20, "DuplicatePolygonMesh asked to duplicate non-PolygonMesh"},
    };
    for (const auto& refusal : refusals) {
        Apply(DuplicateOf(11, refusal.source));
        EXPECT_EQ(Node(11), nullptr) << refusal.text;
        // The three texts differ, so a refusal already in the log cannot satisfy a later row.
        EXPECT_NE(Log().find(std::string("Message of type 1 dropped: ") + refusal.text + "\n"), std::string::npos)
            << Log();
    }
    EXPECT_EQ(TableAddresses(), (std::vector<std::uint32_t>{0, 1, 10, 20}));
}

TEST_F(MeshMessages, AReSentMeshTakesThePlaceOfTheOldOne)
{
    Apply(GroupAt(5));
    Apply(Parent(0, 5));
    Apply(SquareAt(10));
    Apply(Parent(5, 10));
    SceneNode* const old = Node(10);
    // Cleared after the setup, so that the SceneChanged bit tested at the end comes from the
    // second mesh message.
    ResetChangeKindWord();

    Apply(MeshMessage({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {Face(0, 1, 2)}, 10));
    PolygonMesh& fresh = Mesh(10);
    EXPECT_NE(&fresh, old);
    EXPECT_EQ(fresh.GetParent(), Node(5));
    EXPECT_TRUE(Node(5)->HasChild(fresh));
    EXPECT_EQ(GetGlobalScene().GetIntersectables(), std::vector<Intersectable*>{&fresh});
    EXPECT_EQ(fresh.GetMeshData().triangles.size(), 1u);
    EXPECT_EQ(Bits() & SceneChangeInvalidation::SceneChanged, SceneChangeInvalidation::SceneChanged);
}

// Local transform first, then the parent's: the world bounds hold every point
// where the intersection finds it.
TEST_F(MeshMessages, WorldBoundsHoldTheMeshWhereRaysFindIt)
{
    Apply(GroupAt(5));
    Apply(Parent(0, 5));
    Apply(Moved(5, Skewed({1, 2, 3})));
    Apply(SquareAt(10));
    Apply(Parent(5, 10));
    // A quarter turn about x and a shift of 4 along x, so applying the two transforms in the wrong
    // order would put the mesh elsewhere.
    Apply(Moved(10, {1, 0, 0, 0, 0, 1, 0, -1, 0, 4, 0, 0}));
    Prepare();

    const PolygonMesh& mesh = Mesh(10);
    const ObjectBounds bounds = mesh.GetWorldBounds();
    const BoundingBox world = bounds.box.Transform(bounds.transform.forward);
    const TransformPair& placed = mesh.GetWorldTransform();
    for (const Point& corner : mesh.GetMeshData().points) {
        const Point p = TransformPoint(placed.forward, corner);
        EXPECT_TRUE(p.x >= world.min.x - 1e-4f && p.x <= world.max.x + 1e-4f);
        EXPECT_TRUE(p.y >= world.min.y - 1e-4f && p.y <= world.max.y + 1e-4f);
        EXPECT_TRUE(p.z >= world.min.z - 1e-4f && p.z <= world.max.z + 1e-4f);
    }
    // A ray at the world image of the square's centre, along its world normal.
    const Point centre = TransformPoint(placed.forward, {0.5f, 0.5f, 0});
    const Vector3 normal = Normalise(TransformByTranspose(placed.inverse, {0, 0, 1}));
    // The normal has unit length, so starting 2 of them away makes the expected hit distance 2
    // whatever the mesh's scale. The centre lies on the diagonal shared by both triangles, so the
    // ray also tests that no gap opens there.
    auto ray = MakeRay(RayKind::Eye, centre + 2.0f * normal, -normal);
    Intersectable& object = Mesh(10);
    EXPECT_TRUE(object.Intersect(*ray));
    EXPECT_NEAR(ray->hitDistance, 2.0f, 1e-4f);
}

TEST_F(MeshMessages, RaysLeaveAsTheyCame)
{
    Apply(SquareAt(10));
    Apply(Parent(0, 10));
    Apply(Moved(10, Skewed({0.3f, 0.1f, 0.2f})));
    Prepare();
    PolygonMesh& mesh = Mesh(10);
    for (const bool withTree : {true, false}) {
        // Prepare is not called again in this loop, so the pass that needs the tree has to come
        // first.
        if (!withTree)
            mesh.ChildChanged();
        std::array<std::unique_ptr<Ray>, 4> rays;
        for (std::size_t i = 0; i < 4; ++i)
            rays[i] = MakeRay(RayKind::Eye, {0.1f * i, 0.7f, 5}, {0.01f, -0.03f * i, -1});
        std::array<BasicRay, 4> arrived;
        for (std::size_t i = 0; i < 4; ++i) {
            // The copy keeps just the BasicRay part, without the hit. It must come back bit for
            // bit, and memcmp shows even a last-digit change.
            arrived[i] = *rays[i];
            mesh.Intersect(*rays[i]);
            EXPECT_EQ(std::memcmp(&arrived[i], static_cast<BasicRay*>(rays[i].get()), sizeof(BasicRay)), 0);
        }
        RayPacket4 packet(rays[0].get(), rays[1].get(), rays[2].get(), rays[3].get(), false);
        const RayPacket4 before = packet;
        mesh.IntersectPacket(packet);
        // Compares nine consecutive registers from originX on; what follows them in the packet is
        // not compared.
        EXPECT_EQ(std::memcmp(&before.originX, &packet.originX, 9 * sizeof(__m128)), 0);
    }
}

} // namespace
