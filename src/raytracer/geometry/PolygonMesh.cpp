/*
 * Places shared mesh data in the scene and tests rays against it in the mesh's own space. A change
 * of the mesh empties the bounds and records, UpdateNode rebuilds them, and Prepare builds the
 * KD-tree, which it skips while there are no records; so the update has to come before it. The hit
 * tests use the tree when there is one and otherwise go through the records one by one. They
 * overwrite the caller's ray or packet with its object-space form and restore it before returning.
 * Duplicates hold the same data, so what one rebuilds the others see.
 */
#include "geometry/PolygonMesh.h"

#include "foundation/Logstream.h"
#include "geometry/ExhaustiveSweepSplitter.h"
#include "geometry/MeshFromBody.h"
#include "geometry/MeshKDTree.h"
#include "geometry/RayClipping.h"
#include "geometry/SpaceTransforms.h"
#include "geometry/SurfaceMaterial.h"
#include "geometry/TriangleIntersection.h"
#include "scene/EmitterMembership.h"
#include "scene/NodeTable.h"
#include "scene/SceneGlobals.h"

#include <stdexcept>

namespace Orvex {

namespace {

// Called from a constructor's initialiser, so a bad source throws before the new mesh exists. The
// cast yields null for a node of another type, which gets its own error.
const PolygonMesh& DuplicateSource(const Interface::DuplicatePolygonMesh& message, const NodeTable& nodes)
{
    if (message.source == 0)
        throw std::logic_error("Invalid scene node");
    SceneNode* const node = nodes.Find(message.source);
    if (node == nullptr)
        throw std::logic_error("No such scene node");
    const auto* const mesh = dynamic_cast<const PolygonMesh*>(node);
    if (mesh == nullptr)
        throw std::logic_error("DuplicatePolygonMesh asked to duplicate non-PolygonMesh");
    return *mesh;
}

void LogRefusedIndices(std::int32_t address, std::size_t faces, std::size_t dropped, std::size_t subMeshIndices)
{
    if (dropped == 0 && subMeshIndices == 0)
        return;
    Logstream& log = GetLogstream();
    log << "Polygon mesh " << address << ": dropped " << dropped << " of " << faces
        << " faces naming indices out of range";
    if (subMeshIndices != 0)
        log << ", ignored " << subMeshIndices << " sub-mesh face indices out of range";
    log << std::endl;
}

// Tests every record in order, fetching the next one while the current one is tested.
template <class Test>
void ForEachRecord(const TriangleRecords& records, Test&& test)
{
    const std::size_t count = records.size();
    PrefetchTriangleRecord(records.data());
    for (std::size_t j = 0; j < count; ++j) {
        if (j + 1 < count)
            PrefetchTriangleRecord(records.data() + j + 1);
        test(records[j]);
    }
}

} // namespace

PolygonMesh::PolygonMesh(const Interface::Mesh& body, std::int32_t address,
                         const std::vector<Interface::PolygonMesh::SubMesh>& subMeshes, bool emissive)
    : meshData_(std::make_shared<MeshData>()), emissive_(emissive)
{
    SetAddress(address);
    const MeshFaces faces = FillMeshData(*meshData_, body);
    const std::size_t ignored = ApplySubMeshes(*meshData_, faces, subMeshes);
    LogRefusedIndices(address, body.faces.size(), faces.dropped, ignored);
    MeshChanged();
}

PolygonMesh::PolygonMesh(const Interface::PolygonMesh& message)
    : PolygonMesh(message, message.address, message.subMeshes, false)
{
}

PolygonMesh::PolygonMesh(const Interface::EmissivePolygonMesh& message)
    : PolygonMesh(message, message.address, {}, true)
{
}

// Shares the source's data instead of copying it. MeshChanged is not called, as it would discard
// the records and bounds the source may have built.
PolygonMesh::PolygonMesh(const Interface::DuplicatePolygonMesh& message, const NodeTable& nodes)
    : meshData_(DuplicateSource(message, nodes).meshData_)
{
    SetAddress(message.address);
}

PolygonMesh::PolygonMesh(const Interface::Mesh& shape) : PolygonMesh(shape, -1, {}, false) {}

PolygonMesh::PolygonMesh(std::vector<Point> points) : meshData_(std::make_shared<MeshData>())
{
    meshData_->points = std::move(points);
}

PolygonMesh::~PolygonMesh() = default;

void PolygonMesh::MeshChanged()
{
    MarkChanged();
    meshData_->bounds = BoundingBox::Empty();
    // With no records Prepare builds nothing until UpdateNode has filled them again.
    meshData_->records.clear();
    ChildChanged();
}

void PolygonMesh::BuildTriangles(std::span<const std::uint32_t> indices)
{
    if (indices.size() < 3)
        return;
    AddPolygonFan(*meshData_, indices);
    MeshChanged();
}

bool PolygonMesh::UpdateNode(bool changed)
{
    if (!Group::UpdateNode(changed))
        return false;
    ChildChanged();
    meshData_->BuildRecords();
    meshData_->BuildBounds();
    // New triangles or a new world transform change what the mesh emits.
    UpdateEmitterMembership(*this, GetGlobalScene());
    return true;
}

SceneChangeInvalidation PolygonMesh::UpdateFromMessage(SceneNode& incoming)
{
    return ReplaceInRing(*this, incoming);
}

void PolygonMesh::NodeChildChanged()
{
    // The tree was built over the old triangles. Until Prepare builds another, the hit tests fall
    // back to the record list, which gives hits without a tree.
    meshData_->tree.reset();
}

SceneChangeInvalidation PolygonMesh::NodeTransformChanged()
{
    // The tree and bounds are in object space and survive a move; only the parent, whose extent
    // depends on where this mesh lies, is told.
    if (SceneNode* const parent = GetParent())
        parent->ChildChanged();
    return SceneChangeInvalidation::SceneChanged;
}

void PolygonMesh::Prepare()
{
    // The tree lives in the shared data, so among duplicates the first Prepare builds it and the
    // others return here.
    if (meshData_->tree || meshData_->records.empty())
        return;
    // Built in a local first, so the mesh does not hold a half-built tree.
    auto tree = std::make_unique<MeshKDTree>(*meshData_);
    tree->Build(ExhaustiveSweepSplitter());
    ResetMeshKDTree(meshData_->tree, std::move(tree));
    CachesRebuilt();
}

ObjectBounds PolygonMesh::GetWorldBounds() const
{
    // Composed from the local and the parent's transform, so the result does not depend on this
    // node's own world transform being current.
    const SceneNode* const parent = GetParent();
    return {meshData_->bounds,
            parent != nullptr ? ComposeTransform(GetLocalTransform(), parent->GetWorldTransform())
                              : GetLocalTransform()};
}

Material* PolygonMesh::GetMaterial(const Primitive& primitive, bool front) const
{
    return GetTriangleMaterial(static_cast<const MeshTriangle&>(primitive), front);
}

Material* PolygonMesh::GetTriangleMaterial(const MeshTriangle& triangle, bool front) const
{
    std::optional<std::uint64_t> index;
    // The 16-bit index is sign-extended, so -1 becomes the largest 64-bit value, not 65535. An
    // empty index means that no sub-mesh has claimed the face.
    if (triangle.HasSubMaterial())
        index = static_cast<std::uint64_t>(static_cast<std::int64_t>(triangle.GetSubMaterialIndex()));
    return ResolveSideMaterial(*this, index, front);
}

bool PolygonMesh::Intersect(Ray& ray)
{
    // Kept as a copy rather than transformed back later, so that no rounding is left in the
    // caller's ray.
    const BasicRay arrived = ray;
    TransformRayToObject(ray, GetWorldTransform());
    bool hit = false;
    const MeshData& data = *meshData_;
    if (data.tree) {
        hit = data.tree->Intersect(ray, *this);
    } else if (!data.records.empty()) {
        // Clipping narrows the segment to this mesh's box; the old limits are put back for
        // whatever the ray meets next.
        const float entry = ray.segmentEntry;
        const float exit = ray.segmentExit;
        if (!ClipRay(data.bounds, ray)) {
            const TriangleRayState state = MakeTriangleRayState(ray, *this);
            // The loop does not stop at the first hit, since a later record may hold a nearer one.
            ForEachRecord(data.records,
                          [&](const MeshTriangleRecord& record) { hit |= IntersectTriangle(record, ray, state); });
        }
        ray.segmentEntry = entry;
        ray.segmentExit = exit;
    }
    ray.origin = arrived.origin;
    ray.direction = arrived.direction;
    return hit;
}

Mask4 PolygonMesh::IntersectPacket(RayPacket4& packet)
{
    // Unlike a single ray, the packet also carries reciprocal directions; they must be restored
    // with the directions, or later box tests would mix two spaces.
    const __m128 arrived[9] = {packet.originX,    packet.originY,    packet.originZ,
                               packet.directionX, packet.directionY, packet.directionZ,
                               packet.inverseX,   packet.inverseY,   packet.inverseZ};
    TransformPacketToObject(packet, GetWorldTransform());
    Mask4 hits{};
    const MeshData& data = *meshData_;
    if (data.tree) {
        hits = data.tree->IntersectPacket(packet, *this);
    } else if (!data.records.empty()) {
        const __m128 entry = packet.segmentEntry;
        const __m128 exit = packet.segmentExit;
        ClipPacket(data.bounds, packet);
        if (packet.LiveBits() != 0) {
            const TrianglePacketState state = MakeTrianglePacketState(packet, *this);
            ForEachRecord(data.records, [&](const MeshTriangleRecord& record) {
                hits |= IntersectTrianglePacket(record, packet, state);
            });
        }
        packet.segmentEntry = entry;
        packet.segmentExit = exit;
    }
    // The reciprocals of the restored directions are the ones the packet came with.
    packet.originX = arrived[0];
    packet.originY = arrived[1];
    packet.originZ = arrived[2];
    packet.directionX = arrived[3];
    packet.directionY = arrived[4];
    packet.directionZ = arrived[5];
    packet.inverseX = arrived[6];
    packet.inverseY = arrived[7];
    packet.inverseZ = arrived[8];
    return hits;
}

} // namespace Orvex
