#pragma once
// Test support for meshes and planes: mesh messages from literal arrays, a
// material layer whose materials the test assigns per geometry node (opacity
// comes from the trace services double), and rays of every kind.
#include "foundation/TraceDoubles.h"
#include "geometry/PolygonMesh.h"
#include "interface/commands/GeometryMessages.h"
#include "scene/GeometryNode.h"
#include "scene/MaterialLayer.h"

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace test {

using namespace Orvex;

inline Interface::Point3 P3(const Point& p) { return {p.x, p.y, p.z}; }

inline Interface::IndexTriple Face(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return {a, b, c}; }

// Points and faces only: no normals, no texture channels.
inline Interface::PolygonMesh MeshMessage(const std::vector<Point>& points,
                                          const std::vector<Interface::IndexTriple>& faces,
                                          std::int32_t address = 10)
{
    Interface::PolygonMesh message;
    message.address = address;
    for (const Point& p : points)
        message.points.push_back(P3(p));
    message.faces = faces;
    message.textureChannels.clear();
    message.textureFaces.clear();
    return message;
}

// A mesh node over the message, updated so that its records and bounds exist.
inline updateable_ptr<PolygonMesh, SceneNode> UpdatedMesh(const Interface::PolygonMesh& message)
{
    auto mesh = MakeNode<PolygonMesh>(message);
    mesh->Update();
    return mesh;
}

// The unit right triangle in z = 0, its front facing +z.
inline Interface::PolygonMesh UnitTriangle()
{
    return MeshMessage({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Face(0, 1, 2)});
}

// count triangles scattered in [0, 10]^3 with edges up to about 1.5 long.
inline Interface::PolygonMesh RandomTriangles(std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> place(0.0f, 10.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::vector<Point> points;
    std::vector<Interface::IndexTriple> faces;
    for (int k = 0; k < count; ++k) {
        const Point centre{place(random), place(random), place(random)};
        for (int corner = 0; corner < 3; ++corner)
            points.push_back(centre + Vector3{offset(random), offset(random), offset(random)});
        const auto first = static_cast<std::uint32_t>(3 * k);
        faces.push_back(Face(first, first + 1, first + 2));
    }
    return MeshMessage(points, faces);
}

// Materials per geometry node, from the test's table; installs itself.
class FakeMaterialLayer final : public MaterialLayer {
public:
    FakeMaterialLayer() { SetMaterialLayer(this); }
    ~FakeMaterialLayer() { SetMaterialLayer(nullptr); }
    FakeMaterialLayer(const FakeMaterialLayer&) = delete;
    FakeMaterialLayer& operator=(const FakeMaterialLayer&) = delete;

    void Assign(const GeometryNode& node, FakeMaterial& material)
    {
        materials[&node] = reinterpret_cast<Material*>(&material);
    }

    // The node itself stands for its material node.
    Material* AsMaterial(SceneNode& node) override
    {
        const auto* const geometry = dynamic_cast<const GeometryNode*>(&node);
        const auto found = materials.find(geometry);
        return found != materials.end() ? found->second : nullptr;
    }
    SceneNode* GetEffectiveMaterial(GeometryNode& node) override
    {
        return materials.contains(&node) ? &node : nullptr;
    }

    ColourMap2D* AsColourMap(SceneNode&) override { return nullptr; }
    std::optional<SceneChangeInvalidation> SetMap(SceneNode&, std::uint32_t, ColourMap2D*, float) override
    {
        return std::nullopt;
    }
    void SetMaterial(GeometryNode&, Material*) override {}
    void ReleaseParts(SceneNode&) override {}
    OcclusionDependence GetOcclusionDependence(Scene&) override { return {}; }
    std::wstring GetTextureCacheFolder() override { return {}; }
    std::wstring GetTextureCacheFile(const std::wstring&) override { return {}; }
    void PurgeTextureCacheFile(const std::wstring&) override {}

    std::map<const GeometryNode*, Material*> materials;
};

// The ray kinds the geometry treats differently.
enum class RayKind { Eye, Primary, Shadow, ShadowBothSides, Occlusion };

inline std::unique_ptr<Ray> MakeRay(RayKind kind, const Point& origin, const Vector3& direction,
                                    float minDistance = 0.0f, float maxDistance = kRayInfinity)
{
    std::unique_ptr<Ray> ray;
    switch (kind) {
    case RayKind::Eye:
        ray = std::make_unique<EyeRay>(origin, direction, RayHit{});
        break;
    case RayKind::Primary:
        ray = std::make_unique<PrimaryEyeRay>(origin, direction);
        break;
    case RayKind::Shadow:
    case RayKind::ShadowBothSides: {
        auto shadow = std::make_unique<ShadowRay>(origin, direction, maxDistance, RayHit{});
        shadow->lightFlag = kind == RayKind::ShadowBothSides;
        ray = std::move(shadow);
        break;
    }
    case RayKind::Occlusion:
        ray = std::make_unique<OcclusionRay>(origin, direction, maxDistance, RayHit{}, 1.0f);
        break;
    }
    ray->SetDistances(minDistance, maxDistance);
    return ray;
}

inline bool IsBlocked(const Ray& ray) { return ray.IsAnyHit() && static_cast<const ProbeRay&>(ray).blocked; }

} // namespace test
