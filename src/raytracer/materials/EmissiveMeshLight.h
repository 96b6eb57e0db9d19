#pragma once
// The light of a mesh whose triangles emit: every triangle of an emissive mesh, or those whose
// front or back material is light-emitting. The emitting triangles are weighted by world area;
// the mesh is in the scene's light list exactly while it has a real parent (not the unattached
// root) and that area is above 0.
#include "lights/IndexedSampleContainer.h"
#include "lights/LightSample.h"
#include "lights/ShadowableLight.h"
#include "scene/SceneNodeRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Orvex {

class Material;
class MeshTriangle;
class PolygonMesh;
class Scene;
class PolygonMeshSampleContainer;

// A point of an emitting side, in the mesh's object space.
struct EmitterPoint {
    Point position;
    Normal normal; // out of the chosen side
    Vector2 uv;
    float weight;  // 1, or 0.5 when the side was drawn between two emitting sides
    const MeshTriangle* triangle;
    const Material* material; // of the chosen side; null: none (emits nothing)
};

class EmissiveMeshLight final : public Light, public LightTrait::ShadowableLight {
public:
    explicit EmissiveMeshLight(PolygonMesh& mesh);
    ~EmissiveMeshLight() = default;

    bool GenerateLightSamples(ILightSampleReceiver& receiver) const override;
    std::optional<PhotonRay> GetPhotonRay() const override;
    bool EmitsPhotons() const override { return true; }
    // Record i of a block of PolygonMeshLightSample records.
    SampleBase* GetAreaSample(void* memory, std::uint16_t i) const override;
    bool EmitsLight() const override { return total_ > 0.0f; }

    // Rebuilds the list and the light-list membership; false when the mesh is gone.
    bool UpdateEmitters(Scene& scene);

    // The triangle for x in [0, 1) and its probability; std::out_of_range on an empty list.
    std::pair<const MeshTriangle*, float> PickEmitter(float x) const;
    EmitterPoint SamplePoint(const MeshTriangle& triangle, const std::optional<Point>& receiver) const;
    // The emission of the point's side at the point (0, 0, 0, 1 without a material).
    Colour GetEmission(const MeshTriangle& triangle, const Material* material, const Vector2& uv) const;

    float GetTotalArea() const { return total_; }
    std::size_t GetEmitterCount() const { return emitters_.size(); }
    const PolygonMesh* GetMesh() const;

private:
    weak_updateable_ptr<SceneNode, SceneNode> mesh_;
    std::vector<std::pair<float, const MeshTriangle*>> emitters_;
    float total_ = 0.0f;
};

class PolygonMeshLightSample final : public LightSample {
public:
    PolygonMeshLightSample(const EmitterPoint& point, const PolygonMeshSampleContainer& container);

    Colour GetColour(const SampleContext& context) const override { return GetIllumination(context).shadowed; }
    Vector3 GetDirection(const SampleContext& context) const override;
    LightIllumination GetIllumination(const SampleContext& context) const override;

private:
    Point position_;
    Normal normal_;
    Vector2 uv_;
    const MeshTriangle* triangle_;
    const Material* material_;
    const PolygonMeshSampleContainer& container_;
};

class PolygonMeshSampleContainer final : public IndexedSampleContainer<PolygonMeshSampleContainer> {
public:
    PolygonMeshSampleContainer(std::uint16_t requested, const EmissiveMeshLight& light, const Point& localPoint);

    void ReleaseTo(SampleAllocator& allocator) override;
    // The mean of the samples' colours, alpha 1; (0, 0, 0, 1) without any.
    Colour GetColour(const SampleContext& context) const override;
    bool Generate(TraceContext& context, const ILitSample& lit) override;

    // Sub-sample i, in the records' block.
    Light::SampleBase& Entry(std::uint32_t i) const;
    const EmissiveMeshLight& GetMeshLight() const { return light_; }
    void* GetRecords() const { return records_; }

private:
    const EmissiveMeshLight& light_;
    void* records_ = nullptr;
    Point negatedPoint_;
};

// The sample count for a path weight: trunc(w × 256), at least 1 and at most 64.
std::uint16_t EmissiveSampleCount(float pathWeight);

// The lights of the scene's emitting meshes, one per mesh, kept in step with the meshes'
// materials; UpdateMeshEmitters runs for a mesh whose geometry, parent, transform or material
// changed.
class EmissiveMeshes {
public:
    void UpdateMeshEmitters(PolygonMesh& mesh, Scene& scene);
    // Listed meshes are brought up to date; any other loses its light.
    void UpdateMembership(SceneNode& node, Scene& scene);
    // Every mesh of the scene's list, and the lights of meshes that are gone.
    void UpdateAll(Scene& scene);
    void Clear(Scene& scene);
    const EmissiveMeshLight* Find(const PolygonMesh& mesh) const;

private:
    std::unordered_map<const SceneNode*, std::unique_ptr<EmissiveMeshLight>> lights_;
};

EmissiveMeshes& GetEmissiveMeshes();

} // namespace Orvex
