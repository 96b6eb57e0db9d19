#pragma once
// The scene node of a triangle mesh: a group in the scene graph and an object
// rays hit. Its geometry is shared mesh data (with the mesh KD-tree), so the
// duplicates of one mesh cost one node each. Built, changed and prepared on the
// render thread; Intersect, IntersectPacket and GetMaterial run on every worker.
#include "geometry/Intersectable.h"
#include "geometry/MeshData.h"
#include "interface/commands/GeometryMessages.h"
#include "scene/Group.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Orvex {

class NodeTable;

class PolygonMesh : public Group, public Intersectable {
public:
    using MeshData = Orvex::MeshData;
    using Triangle = MeshTriangle;

    // Faces that name indices outside the body's arrays are dropped and counted
    // in one log line.
    explicit PolygonMesh(const Interface::PolygonMesh& message);
    // The same geometry without sub-meshes; every valid triangle emits light.
    explicit PolygonMesh(const Interface::EmissivePolygonMesh& message);
    // Shares the mesh data of the PolygonMesh at the message's source address.
    // std::logic_error "Invalid scene node" for source 0, "No such scene node"
    // for an address without a node, "DuplicatePolygonMesh asked to duplicate
    // non-PolygonMesh" for any other kind of node.
    PolygonMesh(const Interface::DuplicatePolygonMesh& message, const NodeTable& nodes);
    // The mesh shape of an area light.
    explicit PolygonMesh(const Interface::Mesh& shape);
    // Points only; the caller adds the faces with BuildTriangles.
    explicit PolygonMesh(std::vector<Point> points);
    ~PolygonMesh() override;

    // A re-sent mesh always takes this one's place everywhere; this one dies.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

    bool Intersect(Ray& ray) override;
    Mask4 IntersectPacket(RayPacket4& packet) override;
    Material* GetMaterial(const Primitive& primitive, bool front) const override;
    bool CastsShadows() const override { return true; }
    // The object-space bounds, placed by the local transform and then the
    // parent's world transform.
    ObjectBounds GetWorldBounds() const override;
    // Builds the shared mesh KD-tree once, when there are records and no tree.
    void Prepare() override;
    const TransformPair& GetTransform() const override { return GetWorldTransform(); }
    SceneNode& GetSceneNode() override { return *this; }

    // The material of one side of a triangle, after sub-material selection and
    // the global override.
    Material* GetTriangleMaterial(const MeshTriangle& triangle, bool front) const;

    // A polygon of point indices as a triangle fan (see AddPolygonFan); the
    // mesh reports its change once.
    void BuildTriangles(std::span<const std::uint32_t> indices);

    MeshData& GetMeshData() const { return *meshData_; }
    const std::shared_ptr<MeshData>& GetSharedMeshData() const { return meshData_; }
    bool IsEmissive() const { return emissive_; }

protected:
    // Runs when the node or a child was out of date: drops the mesh KD-tree,
    // builds missing triangle records and bounds.
    bool UpdateNode(bool changed) override;
    // Also deletes the shared mesh KD-tree, for every mesh that uses it.
    void NodeChildChanged() override;
    SceneChangeInvalidation NodeTransformChanged() override;

private:
    PolygonMesh(const Interface::Mesh& body, std::int32_t address,
                const std::vector<Interface::PolygonMesh::SubMesh>& subMeshes, bool emissive);
    // Not up to date, records and bounds to rebuild, tree deleted.
    void MeshChanged();

    std::shared_ptr<MeshData> meshData_;
    bool emissive_ = false;
};

} // namespace Orvex
