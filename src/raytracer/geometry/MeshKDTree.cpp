#include "geometry/MeshKDTree.h"

#include "geometry/KDTreeBuild.h"
#include "geometry/KDTreeTraversal.h"
#include "geometry/MeshData.h"
#include "geometry/TriangleIntersection.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace Orvex {

namespace {

// Where a test of record j starts reading: its triangle pointer, 32 bytes in.
// Formed as an integer, as j may be no record index.
std::uintptr_t RecordAddress(const MeshTriangleRecord* records, std::uint32_t j)
{
    return reinterpret_cast<std::uintptr_t>(records) + std::uintptr_t{j} * sizeof(MeshTriangleRecord) +
           offsetof(MeshTriangleRecord, triangle);
}

// The leaf tests of one single-ray traversal. The state is gathered at the
// first test, so a ray that misses the tree's bounds never pays for it.
class RayLeaf {
public:
    RayLeaf(const MeshTriangleRecord* records, PolygonMesh& mesh) : records_(records), mesh_(mesh) {}

    bool Test(std::uint32_t j, Ray& ray)
    {
        if (!ready_) {
            state_ = MakeTriangleRayState(ray, mesh_);
            ready_ = true;
        }
        return IntersectTriangle(records_[j], ray, state_);
    }
    Mask4 TestPacket(std::uint32_t, RayPacket4&) const { return Mask4{}; }
    void Prefetch(std::uint32_t j) const { PrefetchTriangleRecord(records_ + j); }
    std::uintptr_t Address(std::uint32_t j) const { return RecordAddress(records_, j); }

private:
    const MeshTriangleRecord* records_;
    PolygonMesh& mesh_;
    bool ready_ = false;
    TriangleRayState state_{};
};

// The leaf tests of one packet traversal. A packet whose directions disagree
// in sign is traced ray by ray, so the single-ray state follows the ray asked.
class PacketLeaf {
public:
    PacketLeaf(const MeshTriangleRecord* records, const RayPacket4& packet, PolygonMesh& mesh)
        : records_(records), mesh_(mesh), packetState_(MakeTrianglePacketState(packet, mesh))
    {
    }

    bool Test(std::uint32_t j, Ray& ray)
    {
        if (&ray != ray_) {
            rayState_ = MakeTriangleRayState(ray, mesh_);
            ray_ = &ray;
        }
        return IntersectTriangle(records_[j], ray, rayState_);
    }
    Mask4 TestPacket(std::uint32_t j, RayPacket4& packet) const
    {
        return IntersectTrianglePacket(records_[j], packet, packetState_);
    }
    void Prefetch(std::uint32_t j) const { PrefetchTriangleRecord(records_ + j); }
    std::uintptr_t Address(std::uint32_t j) const { return RecordAddress(records_, j); }

private:
    const MeshTriangleRecord* records_;
    PolygonMesh& mesh_;
    TrianglePacketState packetState_;
    const Ray* ray_ = nullptr;
    TriangleRayState rayState_{};
};

// The corners of a triangle that straddles a plane: the lone corner on one
// side, the two crossing points on its edges to the others.
struct StraddleParts {
    Point lone;
    Point others[2];
    Point crossings[2];
    bool loneBelow;
};

StraddleParts CutTriangle(const Point (&corners)[3], int axis, float position)
{
    Point sorted[3] = {corners[0], corners[1], corners[2]};
    const auto order = [axis](Point& a, Point& b) {
        if (b[axis] < a[axis])
            std::swap(a, b);
    };
    order(sorted[0], sorted[1]);
    order(sorted[1], sorted[2]);
    order(sorted[0], sorted[1]);
    StraddleParts parts;
    parts.loneBelow = sorted[1][axis] >= position;
    parts.lone = parts.loneBelow ? sorted[0] : sorted[2];
    parts.others[0] = sorted[1];
    parts.others[1] = parts.loneBelow ? sorted[2] : sorted[0];
    for (int k = 0; k < 2; ++k) {
        const Point& other = parts.others[k];
        const float s = (position - parts.lone[axis]) / (other[axis] - parts.lone[axis]);
        parts.crossings[k] = parts.lone + s * (other - parts.lone);
        parts.crossings[k][axis] = position;
    }
    return parts;
}

} // namespace

MeshKDTree::MeshKDTree(const MeshData& data) : data_(data) {}

void MeshKDTree::Build(const KDTreeSplitter& splitter) { tree_.Build(splitter, *this); }

std::size_t MeshKDTree::GetObjectCount() const { return data_.records.size(); }

ObjectBounds MeshKDTree::TriangleBounds(std::uint32_t j) const { return {data_.RecordBounds(j)}; }

BoxPair MeshKDTree::SplitTriangleBounds(std::uint32_t j, const BoundingBox& box, int axis, float position) const
{
    // The data's own points, read in line: clipped entries are split at every level of the build.
    const CornerIndices& at = data_.records[j].triangle->GetCorners();
    const Point corners[3] = {data_.points[at[0]], data_.points[at[1]], data_.points[at[2]]};
    const StraddleParts parts = CutTriangle(corners, axis, position);

    BoundingBox loneSide = BoundingBox::FromPoints(parts.crossings[0], parts.crossings[1]);
    BoundingBox otherSide = loneSide;
    loneSide.ExtendByPoint(parts.lone);
    otherSide.ExtendByPoint(parts.others[0]);
    otherSide.ExtendByPoint(parts.others[1]);

    BoxPair result{parts.loneBelow ? loneSide : otherSide, parts.loneBelow ? otherSide : loneSide};
    result.lower.min[axis] = box.min[axis];
    result.lower.max[axis] = position;
    result.upper.min[axis] = position;
    result.upper.max[axis] = box.max[axis];
    result.lower = BoundingBox::Intersection(result.lower, box);
    result.upper = BoundingBox::Intersection(result.upper, box);
    return result;
}

bool MeshKDTree::Intersect(Ray& ray, PolygonMesh& mesh) const
{
    RayLeaf leaf(data_.records.data(), mesh);
    return tree_.Intersect(ray, leaf);
}

Mask4 MeshKDTree::IntersectPacket(RayPacket4& packet, PolygonMesh& mesh) const
{
    PacketLeaf leaf(data_.records.data(), packet, mesh);
    return tree_.IntersectPacket(packet, leaf);
}

} // namespace Orvex
