/*
 * Makes meshes with emitting triangles act as area lights. UpdateEmitters builds a table of
 * running area shares, PickEmitter draws a triangle from it in proportion to area, and SamplePoint
 * picks a point and a side on that triangle. Direct lighting uses these through a container that
 * sends a batch of shadow rays, photon shooting through GetPhotonRay. EmissiveMeshes keeps one
 * light per mesh and adds it to or removes it from the scene. The table points into the mesh's own
 * triangles, so it must be rebuilt after they change and before any sampling.
 */
#include "materials/EmissiveMeshLight.h"

#include "foundation/SampleMappings.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "geometry/MeshSurfaceSampling.h"
#include "geometry/PolygonMesh.h"
#include "geometry/ShadowRayBatch.h"
#include "geometry/SpaceTransforms.h"
#include "lights/PhotonSampleAllocator.h"
#include "lights/SampleConstruction.h"
#include "materials/Material.h"
#include "materials/MaterialSample.h"
#include "materials/WeakNodeReference.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

namespace Orvex {

namespace {

// The photon a mesh shoots: its power comes from the emission where it left.
class PolygonMeshPhotonSample final : public LightPhotonSample {
public:
    PolygonMeshPhotonSample(const EmissiveMeshLight& light, const EmitterPoint& point)
        : LightPhotonSample(&light), point_(point)
    {
    }

    // The emission is looked up when the colour is asked for, not when the photon is shot.
    Colour GetColour(const SampleContext&) const override
    {
        const auto& light = static_cast<const EmissiveMeshLight&>(*GetLight());
        const Colour e = light.GetEmission(*point_.triangle, point_.material, point_.uv);
        const std::uint32_t count = light.GetPhotonCount();
        // Each photon carries an equal share of the area, doubled when its side was a coin toss:
        // area 2, weight 0.5 and 100 photons give 0.04. A count of 0 gives no power instead of a
        // division by zero.
        const float scale = count == 0 ? 0.0f : light.GetTotalArea() / point_.weight / static_cast<float>(count);
        return {3.0f * e.r * scale, 3.0f * e.g * scale, 3.0f * e.b * scale, e.a};
    }

private:
    EmitterPoint point_;
};

bool SideEmits(const Material* material) { return material != nullptr && material->IsLightEmitting(); }

// Whether a triangle of the mesh has an emitting side. The materials depend only on the
// triangle's sub-material, and a sub-mesh's triangles come in runs, so each run resolves
// them once.
class SubMaterialEmission {
public:
    explicit SubMaterialEmission(const PolygonMesh& mesh) : mesh_(mesh) {}

    bool Emits(const MeshTriangle& triangle)
    {
        // A mesh that is emissive as a whole needs no look at its materials.
        if (mesh_.IsEmissive())
            return true;
        const Key key{triangle.HasSubMaterial(), triangle.GetSubMaterialIndex()};
        // known_ is needed because the first triangle's key may equal the initial value of last_.
        // Only the latest key is remembered, so sub-materials 0, 0, 1, 1, 0 are resolved three
        // times.
        if (!known_ || last_ != key) {
            known_ = true;
            last_ = key;
            emits_ = SideEmits(mesh_.GetTriangleMaterial(triangle, true)) ||
                     SideEmits(mesh_.GetTriangleMaterial(triangle, false));
        }
        return emits_;
    }

private:
    using Key = std::pair<bool, std::int16_t>;

    const PolygonMesh& mesh_;
    bool known_ = false;
    Key last_{false, 0};
    bool emits_ = false;
};

// The records lie side by side in one block, so the index is plain pointer arithmetic.
PolygonMeshLightSample* RecordAt(void* memory, std::uint16_t i)
{
    return static_cast<PolygonMeshLightSample*>(memory) + i;
}

} // namespace

// The mesh is referred to weakly: this light does not keep it alive, and GetMesh may return null,
// which callers have to check.
EmissiveMeshLight::EmissiveMeshLight(PolygonMesh& mesh)
    : Light(true, true), ShadowableLight(Interface::LightCommon{})
{
    ReferToWeakly(mesh_, mesh);
}

const PolygonMesh* EmissiveMeshLight::GetMesh() const { return dynamic_cast<const PolygonMesh*>(mesh_.Get()); }

Light::SampleBase* EmissiveMeshLight::GetAreaSample(void* memory, std::uint16_t i) const
{
    return RecordAt(memory, i);
}

// Rebuilds the table in two passes: running sums of area first, then division by the total. Areas
// 1 and 3 become 1 and 4, then 0.25 and 1. The result is false only when the mesh is gone; true
// does not mean that the light is in the scene.
bool EmissiveMeshLight::UpdateEmitters(Scene& scene)
{
    const PolygonMesh* const mesh = GetMesh();
    emitters_.clear();
    total_ = 0.0f;
    if (mesh == nullptr) {
        scene.RemoveLight(*this);
        return false;
    }
    const Matrix3x4& forward = mesh->GetWorldTransform().forward;
    SubMaterialEmission emission(*mesh);
    const MeshData& data = mesh->GetMeshData();
    // Without sub-meshes the first triangle's materials are every triangle's.
    const bool noneEmits = !data.hasSubMeshes && !data.triangles.empty() && !emission.Emits(data.triangles.front());
    for (const MeshTriangle& triangle : noneEmits ? std::span<const MeshTriangle>() : std::span(data.triangles)) {
        if (!emission.Emits(triangle) || !triangle.IsValid())
            continue;
        // Measured after the mesh's transform, so scaling the mesh changes both the shares and the
        // total.
        const float area = TransformedTriangleArea(triangle, forward);
        // Stores the address of the mesh's own triangle, which dangles if the triangle vector is
        // reallocated.
        emitters_.emplace_back(total_ + area, &triangle);
        total_ += area;
    }
    const float count = static_cast<float>(emitters_.size());
    // When all areas are 0 the emitters share evenly: four of them get 0.25, 0.5, 0.75 and 1.
    for (std::size_t i = 0; i < emitters_.size(); ++i)
        emitters_[i].first = total_ > 0.0f ? emitters_[i].first / total_ : static_cast<float>(i + 1) / count;
    const SceneNode* const parent = mesh->GetParent();
    // A mesh without a parent, under the node at address 1 or with no area gives no light, though
    // its table stays filled.
    if (parent != nullptr && parent->GetAddress() != 1 && total_ > 0.0f)
        scene.AddLight(*this);
    else
        scene.RemoveLight(*this);
    return true;
}

// Finds the first entry whose running share is not below x, and returns its triangle with the
// probability of drawing it. With shares 0.25 and 1, x = 0.6 starts at entry 1, steps back to 0,
// finds 0.6 > 0.25 and settles on entry 1, with probability 0.75.
std::pair<const MeshTriangle*, float> EmissiveMeshLight::PickEmitter(float x) const
{
    const std::size_t n = emitters_.size();
    // Callers test for an empty table first, so that this is not reached in normal sampling.
    if (n == 0)
        throw std::out_of_range("invalid vector<T> subscript");
    std::size_t i = 0;
    if (n > 1) {
        std::size_t low = 0;
        std::size_t high = n - 1;
        // The first probe is a guess that is right or close when the areas are similar; the
        // minimum keeps x = 1 inside the table.
        std::size_t probe = std::min(static_cast<std::size_t>(static_cast<float>(n) * x), n - 1);
        while (low < high) {
            if (x > emitters_[probe].first)
                low = probe + 1;
            else
                high = probe;
            probe = (low + high) / 2;
        }
        i = low;
    }
    const float below = i == 0 ? 0.0f : emitters_[i - 1].first;
    return {emitters_[i].second, emitters_[i].first - below};
}

// Works wholly in the mesh's space, so a receiver must be given in that space too. The mesh must
// still exist, because its pointer is not checked here.
EmitterPoint EmissiveMeshLight::SamplePoint(const MeshTriangle& triangle, const std::optional<Point>& receiver) const
{
    const PolygonMesh& mesh = *GetMesh();
    const Material* const front = mesh.GetTriangleMaterial(triangle, true);
    const Material* const back = mesh.GetTriangleMaterial(triangle, false);
    EmitterPoint point;
    point.uv = RandomBarycentric();
    point.position = triangle.GetPosition(point.uv);
    point.weight = 1.0f;
    point.triangle = &triangle;
    bool useFront;
    // The side facing the receiver is taken, whether or not it emits. With normal (0, 0, 1)
    // through the origin, a receiver at z = -2 gives -2 and so the back; one exactly in the plane
    // gets the front.
    if (receiver) {
        const Vector3& n = triangle.GetFaceNormal();
        const Point& p0 = triangle.GetPoint(0);
        const double side = static_cast<double>(n.x) * (receiver->x - p0.x) +
                            static_cast<double>(n.y) * (receiver->y - p0.y) +
                            static_cast<double>(n.z) * (receiver->z - p0.z);
        useFront = side >= 0.0;
    } else if (SideEmits(front) && SideEmits(back)) {
        useFront = (GetWorkerMersenne().NextUInt() & 1u) != 0;
        // Each side is drawn half the time, so users of the point divide by this weight.
        point.weight = 0.5f;
    } else {
        // The back is chosen only when it alone emits; if neither side does, the front is.
        useFront = SideEmits(front) || !SideEmits(back);
    }
    const Normal n = NormaliseInDouble(triangle.GetShadingNormal(point.uv));
    // The normal is turned to point away from the chosen side.
    point.normal = useFront ? n : -n;
    point.material = useFront ? front : back;
    return point;
}

Colour EmissiveMeshLight::GetEmission(const MeshTriangle& triangle, const Material* material, const Vector2& uv) const
{
    // An emitting side without a material gives nothing rather than nothing to ask.
    if (material == nullptr)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const MaterialShadingContext context(*GetMesh(), triangle, uv);
    return material->GetEmission(context);
}

// Spends fewer samples on paths that matter less, from 1 to 64: a weight of 0.1 gives 25.6 and so
// 25, while 0.25 and above give 64.
std::uint16_t EmissiveSampleCount(float pathWeight)
{
    const float scaled = pathWeight * 4.0f * 64.0f;
    // Written as a negated test so that NaN also ends in one sample and never reaches the cast.
    if (!(scaled >= 2.0f))
        return 1;
    if (scaled >= 64.0f)
        return 64;
    return static_cast<std::uint16_t>(scaled);
}

// Returns true only if at least one shadow ray was queued. The receiver is wrapped to supply its
// position in mesh space, but Generate gets the original shading sample and does its own
// conversion.
bool EmissiveMeshLight::GenerateLightSamples(ILightSampleReceiver& receiver) const
{
    const PolygonMesh* const mesh = GetMesh();
    if (mesh == nullptr || emitters_.empty())
        return false;
    TransformedLightSampleReceiver local(receiver, mesh->GetWorldTransform());
    TraceContext& context = local.GetTraceContext();
    auto* const container = ConstructSample<PolygonMeshSampleContainer>(
        CurrentSampleAllocator(context), EmissiveSampleCount(context.pathWeight), *this, local.GetPosition());
    local.Receive(container, nullptr, this);
    return container->Generate(context, receiver.GetShadingSample());
}

std::optional<PhotonRay> EmissiveMeshLight::GetPhotonRay() const
{
    const PolygonMesh* const mesh = GetMesh();
    if (mesh == nullptr || emitters_.empty())
        return std::nullopt;
    const MeshTriangle& triangle = *PickEmitter(GetWorkerMersenne().NextFloat()).first;
    // No receiver is known for a photon, so the side depends on which materials emit.
    const EmitterPoint point = SamplePoint(triangle, std::nullopt);
    const Vector3 direction = SampleCosineDirection(GetWorkerMersenne(), point.normal);
    auto* const photon = ConstructSample<PolygonMeshPhotonSample>(GetPhotonSampleAllocator(), *this, point);
    PhotonRay ray(point.position, direction, photon, 1.0f,
                  {const_cast<PolygonMesh*>(mesh), const_cast<MeshTriangle*>(&triangle)}, 0, 0.0f);
    // Point and direction were drawn in mesh space, so the finished ray has to be moved to world
    // space before it is returned.
    TransformRayToWorld(ray, mesh->GetWorldTransform());
    return ray;
}

PolygonMeshSampleContainer::PolygonMeshSampleContainer(std::uint16_t requested, const EmissiveMeshLight& light,
                                                       const Point& localPoint)
    : IndexedSampleContainer(requested), light_(light), negatedPoint_(-localPoint)
{
    SetLight(&light);
}

// Creates one record per requested sample and a shadow ray for each that can light the surface.
// Sides are chosen in mesh space, while the rays are built in world space.
bool PolygonMeshSampleContainer::Generate(TraceContext& context, const ILitSample& lit)
{
    const PolygonMesh& mesh = *light_.GetMesh();
    const TransformPair& transform = mesh.GetWorldTransform();
    const Point p = lit.GetPosition();
    const Normal n = lit.GetLightingNormal();
    const Normal facing = lit.GetFacingNormal();
    const Point local = TransformPoint(transform.inverse, p);
    const std::uint16_t count = GetRequestedCount();
    SampleAllocator& allocator = CurrentSampleAllocator(context);
    // One block holds all the records; ReleaseTo destroys them one by one and then frees the block
    // once.
    records_ = allocator.Allocate(count * sizeof(PolygonMeshLightSample));
    ShadowRayBatch batch(context);
    bool queued = false;
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    for (std::uint16_t i = 0; i < count; ++i) {
        const MeshTriangle& triangle = *light_.PickEmitter(generator.NextFloat()).first;
        const EmitterPoint point = light_.SamplePoint(triangle, local);
        auto* const record = new (RecordAt(records_, i)) PolygonMeshLightSample(point, *this);
        record->SetLight(&light_);
        record->SetParentContainer(this);
        const Point q = TransformPoint(transform.forward, point.position);
        const Vector3 l = q - p;
        // A point behind the surface sends no ray but keeps its record, so it still counts as a
        // dark sample in the average. A NaN also lands here.
        if (!(Dot(n, l) >= 0.0f)) {
            record->SetBlocked();
            continue;
        }
        ShadowRay ray = MakeLightShadowRayTo(light_, p, q, facing, lit);
        // Ties the ray to its record, where GetIllumination later looks for the shadow sample.
        ray.SetOwner(record, record->GetShadowSampleSlot());
        batch.Add(ray);
        queued = true;
    }
    // Sends whatever rays are still waiting in the batch.
    batch.Flush();
    // Blocked records are included, since GetIllumination divides by this count.
    SetGeneratedCount(count);
    return queued;
}

void PolygonMeshSampleContainer::ReleaseTo(SampleAllocator& allocator)
{
    if (records_ != nullptr) {
        // The shadow samples go first, while the records that refer to them still exist.
        ReleaseShadowSamples(allocator);
        for (std::uint16_t i = 0; i < GetGeneratedCount(); ++i)
            RecordAt(records_, i)->~PolygonMeshLightSample();
        allocator.Free(records_);
        records_ = nullptr;
    }
    ContainerLightSample::ReleaseTo(allocator);
}

Light::SampleBase& PolygonMeshSampleContainer::Entry(std::uint32_t i) const
{
    return *light_.GetAreaSample(records_, static_cast<std::uint16_t>(i));
}

// Averages the records' colours with alpha fixed at 1; without records it returns black rather
// than dividing by zero.
Colour PolygonMeshSampleContainer::GetColour(const SampleContext& context) const
{
    const std::uint16_t count = GetGeneratedCount();
    if (count == 0)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    Colour sum(0.0f, 0.0f, 0.0f, 1.0f);
    for (std::uint16_t i = 0; i < count; ++i) {
        const Colour c = Entry(i).GetColour(context);
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
    }
    const float inverse = 1.0f / static_cast<float>(count);
    return {sum.r * inverse, sum.g * inverse, sum.b * inverse, 1.0f};
}

PolygonMeshLightSample::PolygonMeshLightSample(const EmitterPoint& point, const PolygonMeshSampleContainer& container)
    : position_(point.position),
      normal_(point.normal),
      uv_(point.uv),
      triangle_(point.triangle),
      material_(point.material),
      container_(container)
{
}

Vector3 PolygonMeshLightSample::GetDirection(const SampleContext& context) const
{
    const PolygonMesh& mesh = *container_.GetMeshLight().GetMesh();
    const Point q = TransformPoint(mesh.GetWorldTransform().forward, position_);
    // A context without a position is treated as being at the origin.
    const Point x = context.position.value_or(Point{});
    return NormaliseInDouble(q - x);
}

LightIllumination PolygonMeshLightSample::GetIllumination(const SampleContext& context) const
{
    const EmissiveMeshLight& light = container_.GetMeshLight();
    const Colour e = light.GetEmission(*triangle_, material_, uv_);
    const TransformPair& transform = light.GetMesh()->GetWorldTransform();
    const Point x = context.position ? TransformPoint(transform.inverse, *context.position) : Point{};
    const Vector3 d = position_ - x;
    const float q = Dot(d, d);
    // A shaded point that coincides with the light point, or a NaN, would break the divisions
    // below, so it gets no light.
    if (!(q > 0.0f))
        return {{0.0f, 0.0f, 0.0f, e.a}, {0.0f, 0.0f, 0.0f, e.a}};
    // The absolute value makes the light count equally from either side of the triangle.
    const float cosine = std::fabs(Dot(d / std::sqrt(q), normal_));
    const float g = light.GetTotalArea() * cosine / q;
    // Each record carries its share of the average, so the records' results are meant to be added
    // up.
    const float s = 1.0f / static_cast<float>(container_.GetGeneratedCount());
    const Colour k{3.0f * e.r * g * s, 3.0f * e.g * g * s, 3.0f * e.b * g * s, e.a};
    Colour t(1.0f);
    // With neither a block nor a shadow sample nothing lies in between, and the transmission stays
    // 1. The returned pair holds the light after shadowing, then before it.
    if (IsBlocked() || GetShadowSample() != nullptr)
        t = ComputeLightTransmission(light, context, *this);
    return {{t.r * k.r, t.g * k.g, t.b * k.b, e.a}, k};
}

void EmissiveMeshes::UpdateMeshEmitters(PolygonMesh& mesh, Scene& scene)
{
    auto found = lights_.find(&mesh);
    // The table is keyed by address, and a new mesh may have been created where an old one was; an
    // entry whose weak reference no longer leads to this mesh is therefore stale.
    if (found != lights_.end() && found->second->GetMesh() != &mesh) {
        // The scene must let go of the light before erasing the entry destroys it.
        scene.RemoveLight(*found->second);
        lights_.erase(found);
        found = lights_.end();
    }
    if (found == lights_.end())
        found = lights_.emplace(&mesh, std::make_unique<EmissiveMeshLight>(mesh)).first;
    found->second->UpdateEmitters(scene);
    // Lights are kept only for meshes with at least one emitter.
    if (found->second->GetEmitterCount() == 0) {
        scene.RemoveLight(*found->second);
        lights_.erase(found);
    }
}

// Brings the table in line with whether the node is among the scene's intersectables: a listed
// mesh is updated, and one that is not listed loses its light. Nodes that are not meshes are
// ignored.
void EmissiveMeshes::UpdateMembership(SceneNode& node, Scene& scene)
{
    auto* const mesh = dynamic_cast<PolygonMesh*>(&node);
    if (mesh == nullptr)
        return;
    const auto& objects = scene.GetIntersectables();
    if (std::find(objects.begin(), objects.end(), static_cast<Intersectable*>(mesh)) != objects.end()) {
        UpdateMeshEmitters(*mesh, scene);
        return;
    }
    if (const auto found = lights_.find(mesh); found != lights_.end()) {
        scene.RemoveLight(*found->second);
        lights_.erase(found);
    }
}

void EmissiveMeshes::UpdateAll(Scene& scene)
{
    // Meshes moved under the unattached root have left the intersectables but not this table.
    std::erase_if(lights_, [&scene](const auto& entry) {
        // The order matters: the mesh is checked first, then its table is rebuilt, and only then
        // is the emitter count current.
        if (entry.second->GetMesh() == entry.first && entry.second->UpdateEmitters(scene) &&
            entry.second->GetEmitterCount() != 0)
            return false;
        scene.RemoveLight(*entry.second);
        return true;
    });
    // Adds the meshes that have no light yet; those refreshed above are found and not rebuilt a
    // second time.
    for (Intersectable* const object : scene.GetIntersectables())
        if (auto* const mesh = dynamic_cast<PolygonMesh*>(object))
            if (Find(*mesh) == nullptr)
                UpdateMeshEmitters(*mesh, scene);
}

void EmissiveMeshes::Clear(Scene& scene)
{
    // Every light leaves the scene before clearing the table destroys them.
    for (const auto& entry : lights_)
        scene.RemoveLight(*entry.second);
    lights_.clear();
}

const EmissiveMeshLight* EmissiveMeshes::Find(const PolygonMesh& mesh) const
{
    const auto found = lights_.find(&mesh);
    // A stale entry, left by an earlier mesh at the same address, counts as not found.
    return found != lights_.end() && found->second->GetMesh() == &mesh ? found->second.get() : nullptr;
}

EmissiveMeshes& GetEmissiveMeshes()
{
    // One table for the whole process, created on the first call.
    static EmissiveMeshes meshes;
    return meshes;
}

} // namespace Orvex
