// Ray queries and KD-tree builds against Embree 3 on the same triangles and the same rays, the
// queries on one thread and the builds on every processor, both sides alike: a generated mesh
// of about a million triangles, and a scene of a thousand instances of a smaller mesh; coherent
// primary rays, incoherent random rays and shadow rays, one at a time and four at a time; the
// builds of the acceleration structures; and, as floors, the walk of our mesh tree alone under
// the mesh cases and the split search alone under the mesh build.
#include <benchmark/benchmark.h>

#include "TimingReporter.h"
#include <embree3/rtcore.h>

#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "foundation/Team.h"
#include "foundation/TraceServices.h"
#include "geometry/ExhaustiveSweepSplitter.h"
#include "geometry/KDTreeTraversal.h"
#include "geometry/MeshData.h"
#include "geometry/MeshKDTree.h"
#include "geometry/PolygonMesh.h"
#include "geometry/SceneKDTree.h"
#include "geometry/TriangleIntersection.h"
#include "scene/NodeTable.h"
#include "scene/Scene.h"
#include "scene/SceneGlobals.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace Orvex;

constexpr float kPi = 3.14159265f;
// Must stay even: PrimaryRays steps through the image two pixels at a time, so an odd side would
// give pixels beyond the edge. 512 makes 512 * 512 = 262144 primary rays, or 65536 packets of
// four.
constexpr unsigned kImageSide = 512;
constexpr std::size_t kInstances = 1000;

// ---------------------------------------------------------------------------------------------
// The geometry both sides are given.

struct Triangles {
    std::vector<Point> points;
    std::vector<Interface::IndexTriple> faces;
};

// A torus in the xy-plane (tube radius about 0.4 around a circle of radius 1) with bumps, as a
// grid of 2 x around x along triangles; a closed surface without degenerate faces.
Triangles BumpyTorus(std::uint32_t around, std::uint32_t along)
{
    Triangles mesh;
    for (std::uint32_t i = 0; i < around; ++i) {
        const float u = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
        for (std::uint32_t j = 0; j < along; ++j) {
            const float v = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(along);
            // The tube radius runs from 0.37 to 0.43. Both bump frequencies are whole numbers, so
            // the pattern meets itself where u and v wrap round; a fractional one would leave a
            // step along the seam.
            const float r = 0.4f + 0.03f * std::sin(23.0f * u) * std::sin(17.0f * v);
            // Point (i, j) ends up at index i * along + j, which the face loop below relies on.
            mesh.points.push_back({(1.0f + r * std::cos(v)) * std::cos(u), (1.0f + r * std::cos(v)) * std::sin(u),
                                   r * std::sin(v)});
        }
    }
    for (std::uint32_t i = 0; i < around; ++i) {
        for (std::uint32_t j = 0; j < along; ++j) {
            // The four corners of one grid cell, with both indices wrapping to close the surface.
            // In the 1000 x 500 torus the last cell (999, 499) gets a = 499999, b = 499, c = 0 and
            // d = 499500.
            const std::uint32_t a = i * along + j;
            const std::uint32_t b = ((i + 1) % around) * along + j;
            const std::uint32_t c = ((i + 1) % around) * along + (j + 1) % along;
            const std::uint32_t d = i * along + (j + 1) % along;
            mesh.faces.push_back({a, b, c});
            // Both triangles share the diagonal a-c and go round the cell in the same direction,
            // so neighbouring faces are wound alike.
            mesh.faces.push_back({a, c, d});
        }
    }
    return mesh;
}

Interface::PolygonMesh MeshMessage(const Triangles& triangles)
{
    Interface::PolygonMesh message;
    // OurScene files the mesh under this same number in its node table and names it as the source
    // of the duplicates, so the three have to change together.
    message.address = 10;
    for (const Point& p : triangles.points)
        message.points.push_back({p.x, p.y, p.z});
    message.faces = triangles.faces;
    message.textureChannels.clear();
    message.textureFaces.clear();
    return message;
}

// Rotation about a random axis, uniform scale 1 to 3, a shift in [0, 60]^3.
std::vector<TransformPair> Placements(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> place(0.0f, 60.0f);
    std::uniform_real_distribution<float> size(1.0f, 3.0f);
    std::vector<TransformPair> placements;
    for (std::size_t k = 0; k < kInstances; ++k) {
        // Braced lists are evaluated from left to right, so the draws come in a fixed order: axis,
        // angle, size, shift. One more draw here would change the later placements and also the
        // random rays, which main takes from the same generator afterwards.
        const Vector3 axis = Normalise({unit(random), unit(random), unit(random)});
        const float angle = kPi * unit(random);
        const float s = size(random);
        const float c = std::cos(angle), n = std::sin(angle), t = 1.0f - c;
        const float x = axis.x, y = axis.y, z = axis.z;
        // The first three rows are the images of the x, y and z axes, the last is the shift. With
        // the axis along z and a quarter turn, c = 0, n = 1 and t = 1, so the first row is (0, s,
        // 0): x turns into y.
        placements.push_back(TransformPair::FromMatrix(
            {s * (c + x * x * t), s * (x * y * t + z * n), s * (x * z * t - y * n), s * (x * y * t - z * n),
             s * (c + y * y * t), s * (y * z * t + x * n), s * (x * z * t + y * n), s * (y * z * t - x * n),
             s * (c + z * z * t), place(random), place(random), place(random)}));
    }
    return placements;
}

// ---------------------------------------------------------------------------------------------
// The rays both sides trace.

struct RaySpec {
    Point origin;
    Vector3 direction;
    float tnear;
    float tfar;
};

// A pinhole camera's rays in 2 x 2 pixel blocks, so that each group of four is a packet.
std::vector<RaySpec> PrimaryRays(const Point& eye, const Point& target, float halfWidth)
{
    const Vector3 forward = Normalise(target - eye);
    // This product vanishes for a camera looking straight up or down, so eye and target must
    // differ in x or y.
    const Vector3 right = Normalise(Cross(forward, {0, 0, 1}));
    const Vector3 up = Cross(right, forward);
    std::vector<RaySpec> rays;
    for (unsigned by = 0; by < kImageSide; by += 2)
        for (unsigned bx = 0; bx < kImageSide; bx += 2)
            for (unsigned k = 0; k < 4; ++k) {
                // Pixel centres mapped to the range -1 to 1: column 0 gives 0.5 / 512 * 2 - 1 =
                // -0.998 and column 511 gives 0.998. The low bit of k picks the column within the
                // block and the high bit the row.
                const float x = (static_cast<float>(bx + k % 2) + 0.5f) / kImageSide * 2.0f - 1.0f;
                const float y = (static_cast<float>(by + k / 2) + 0.5f) / kImageSide * 2.0f - 1.0f;
                // The direction is left unnormalised, so a hit distance counts in multiples of it
                // and not in units of length. As forward, right and up are unit vectors, halfWidth
                // is the tangent of half the field of view: 0.5 gives about 53 degrees.
                rays.push_back({eye, forward + (halfWidth * x) * right + (halfWidth * y) * up, 0.0f, kRayInfinity});
            }
    return rays;
}

// Origins are spread evenly through the box and directions come from two uniform draws, so the
// four rays of a packet have neither origin nor direction in common. Traversal has to be
// registered with sharedOrigin false for them.
std::vector<RaySpec> RandomRays(std::mt19937& random, const BoundingBox& box, std::size_t count)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RaySpec> rays;
    for (std::size_t k = 0; k < count; ++k) {
        const Point origin{box.min.x + unit(random) * (box.max.x - box.min.x),
                           box.min.y + unit(random) * (box.max.y - box.min.y),
                           box.min.z + unit(random) * (box.max.z - box.min.z)};
        rays.push_back({origin, UniformSphereDirection(unit(random), unit(random)), 0.0f, kRayInfinity});
    }
    return rays;
}

// From each hit point of the primary rays towards four points of an area light: each group of
// four shares its origin.
std::vector<RaySpec> ShadowRays(const std::vector<RaySpec>& primary, const std::vector<float>& distances,
                                const Point& light, float lightSize, float tnear)
{
    std::vector<RaySpec> rays;
    for (std::size_t i = 0; i < primary.size(); ++i) {
        // A primary ray that missed has no point to start from and adds nothing, so the list holds
        // four rays per hit and its length stays a multiple of four.
        if (!std::isfinite(distances[i]))
            continue;
        // The distance must belong to this very direction vector, since it is a multiple of it;
        // distances measured along a normalised copy would put the point off the surface.
        const Point at = primary[i].origin + distances[i] * primary[i].direction;
        for (unsigned k = 0; k < 4; ++k) {
            const Point target = light + Vector3{lightSize * static_cast<float>(k % 2), lightSize * (k / 2), 0.0f};
            // The direction spans the whole way to the light, which makes distances fractions of
            // that way. The ray starts at tnear, to keep clear of the surface it leaves, and ends
            // at 0.999 of the way, just short of the light.
            rays.push_back({at, (target - at) * 0.999f, tnear, 1.0f});
        }
    }
    return rays;
}

// ---------------------------------------------------------------------------------------------
// Our side.

template <class Work>
double Seconds(Work work)
{
    // The steady clock does not jump when the system time is adjusted, so the difference cannot
    // come out negative.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What tracing asks of the layers above the geometry; here only opacity: every material is
// opaque, so shadow rays stop at their first hit as Embree's occlusion queries do.
class OpaqueServices final : public TraceServices {
public:
    // Apart from opacity, the background and an exposure of 1, the answers are empty: false, zero,
    // null or the argument handed back. Code that needs a real material or sample cannot run on
    // top of this class.
    bool Intersect(Ray&) override { return false; }
    unsigned IntersectPacket(RayPacket4&) override { return 0; }
    const Background& GetBackground() override { return background_; }
    Vector3 ToWorldDirection(const Intersectable&, const Vector3& v) override { return v; }
    Normal ToWorldNormal(const Intersectable&, const Normal& n) override { return n; }
    BasicRay ToObjectSpace(const Intersectable&, const BasicRay& ray) override { return ray; }
    Material* GetMaterial(const Intersectable&, const Primitive&, bool) override { return nullptr; }
    Normal GetGeometricNormal(const Primitive&) override { return {}; }
    Vector3 GetPositionDerivative(const Primitive&, int) override { return {}; }
    Normal GetNormalDerivativeU(const Primitive&) override { return {}; }
    Normal GetNormalDerivativeV(const Primitive&) override { return {}; }
    Vector2 IntersectRay(const Primitive&, const BasicRay&) override { return {}; }
    Sample* CreateSample(Material&, TraceContext&) override { return nullptr; }
    bool IsOpaque(const Material&, const Intersectable&) override { return true; }
    float GetTransparency(const Material&, const Intersectable&) override { return 0.0f; }
    float* GetOcclusionTotal(Sample&) override { return nullptr; }
    void SetOccluded(Sample&) override {}
    MaterialSample* AsMaterialSample(Sample&) override { return nullptr; }
    SampleAllocator* GetAllocator(FrameBufferSample&) override { return nullptr; }
    Colour GetMapColour(const ColourMap2D&, const ShadingContext&) override { return {}; }
    std::shared_ptr<const ColourMap2D> ReferenceMap(ColourMap2D&) override { return {}; }
    boost::signals2::connection ConnectChangeSlot(ColourMap2D&,
                                                  std::function<SceneChangeInvalidation(std::int32_t)>) override
    {
        return {};
    }
    bool GeneratePrimaryRay(PrimaryEyeRay&, const Vector2&) override { return false; }
    Vector2 GetPixelStep() override { return {}; }
    float GetDisplayExposure() override { return 1.0f; }

private:
    Background background_;
};

// A scene of polygon meshes (duplicates of the first one) with its KD-tree, prepared as the
// render preparation does. Meshes are double-sided, as Embree's triangles are.
class OurScene {
public:
    OurScene(const Triangles& triangles, const std::vector<TransformPair>& placements)
    {
        // The first mesh carries the triangles and is added whatever the placements hold, so there
        // must be at least one placement for it to get a transform.
        auto first = MakeNode<PolygonMesh>(MeshMessage(triangles));
        Add(first);
        NodeTable table;
        table[10] = first;
        // Starts at 1 because the first mesh takes placement 0. From here on meshes_[k] belongs to
        // placements[k].
        for (std::size_t k = 1; k < placements.size(); ++k) {
            Interface::DuplicatePolygonMesh duplicate;
            duplicate.source = 10;
            Add(MakeNode<PolygonMesh>(duplicate, table));
        }
        for (std::size_t k = 0; k < placements.size(); ++k) {
            Interface::Transform4x3 m;
            // The twelve floats of the forward matrix are read three to a row, with the shift in
            // row 3: its y part is element 3 * 3 + 1 = 10.
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 3; ++column)
                    m.rows[row][column] = placements[k].forward[row * 3 + column];
            scene_->SetNodeTransform(*meshes_[k], m);
        }
        // The order matters: the transforms are set before the scene is updated, the objects are
        // prepared after that, and the tree is built last, over objects that are ready.
        scene_->Update();
        for (Intersectable* const object : scene_->GetIntersectables())
            object->Prepare();
        BuildTree();
    }

    void BuildTree()
    {
        // The old tree is gone before the new one is built, so no ray may be traced through this
        // scene while this runs.
        tree_ = std::make_unique<SceneKDTree>(*scene_);
        tree_->Build(ExhaustiveSweepSplitter());
    }

    // Fresh trees over the shared mesh data and over the scene; the seconds each took.
    double RebuildMeshTree(const KDTreeSplitter& splitter = ExhaustiveSweepSplitter()) const
    {
        // Making the tree object and destroying it stay outside the timer; the time covers Build
        // alone. The tree that the queries use is left untouched.
        MeshKDTree tree(meshes_.front()->GetMeshData());
        return Seconds([&] { tree.Build(splitter); });
    }
    double RebuildSceneTree()
    {
        // Unlike the mesh rebuild, this replaces the tree in use, and the time includes making the
        // new object and deleting the old one. Traversal cases reach the tree through this object,
        // so they go on with the new one.
        return Seconds([&] { BuildTree(); });
    }

    bool Intersect(Ray& ray) const { return tree_->Intersect(ray); }
    Mask4 IntersectPacket(RayPacket4& packet) const { return tree_->IntersectPacket(packet); }
    const BoundingBox& GetBounds() const { return scene_->GetBounds(); }
    const MeshData& GetMeshData() const { return meshes_.front()->GetMeshData(); }

private:
    void Add(const updateable_ptr<PolygonMesh, SceneNode>& mesh)
    {
        mesh->SetDoubleSided(true);
        meshes_.push_back(mesh);
        scene_->SetParent(*scene_, *mesh);
    }

    // Members are destroyed in reverse order, so the tree goes first, then the meshes, then the
    // scene it was built over.
    updateable_ptr<Scene, SceneNode> scene_ = MakeNode<Scene>();
    std::vector<updateable_ptr<PolygonMesh, SceneNode>> meshes_;
    std::unique_ptr<SceneKDTree> tree_;
};

// Rays made once and put back to their start before every trace.
template <class RayClass>
class OurRays {
public:
    explicit OurRays(const std::vector<RaySpec>& specs)
    {
        // The vector is filled here and keeps its size afterwards, so the references that Fresh
        // and Traced hand out stay valid, including the four that a packet takes at once.
        rays_.reserve(specs.size());
        for (const RaySpec& spec : specs) {
            rays_.push_back(Make(spec));
            rays_.back().SetDistances(spec.tnear, spec.tfar);
        }
    }

    RayClass& Fresh(std::size_t i)
    {
        RayClass& ray = rays_[i];
        // Without this reset a ray would start with the hit of its previous trace, and a later
        // miss would still count as answered. Origin, direction and the distance limits keep their
        // first values.
        ray.hitObject = nullptr;
        ray.hitPrimitive = nullptr;
        ray.hitDistance = kRayInfinity;
        // The flag is cleared just for classes derived from ProbeRay; for the others this line is
        // not compiled, so they need no such member.
        if constexpr (std::is_base_of_v<ProbeRay, RayClass>)
            ray.blocked = false;
        return ray;
    }
    const RayClass& At(std::size_t i) const { return rays_[i]; }
    // As its last trace left it, hit included.
    RayClass& Traced(std::size_t i) { return rays_[i]; }
    std::size_t Size() const { return rays_.size(); }

private:
    static RayClass Make(const RaySpec& spec)
    {
        // A RayClass other than ShadowRay is made from an EyeRay, so it has to be EyeRay or
        // something an EyeRay converts to.
        if constexpr (std::is_same_v<RayClass, ShadowRay>)
            return ShadowRay(spec.origin, spec.direction, spec.tfar, RayHit{});
        else
            return EyeRay(spec.origin, spec.direction, RayHit{});
    }

    std::vector<RayClass> rays_;
};

// Gives one meaning to the count for both kinds of ray, matching what the Embree functions count:
// blocked for shadow rays, a hit for the rest.
template <class RayClass>
bool Answered(const RayClass& ray)
{
    if constexpr (std::is_same_v<RayClass, ShadowRay>)
        return ray.blocked;
    else
        return ray.HasHit();
}

template <class RayClass>
std::size_t OurSingles(const OurScene& scene, OurRays<RayClass>& rays)
{
    std::size_t answered = 0;
    for (std::size_t i = 0; i < rays.Size(); ++i) {
        RayClass& ray = rays.Fresh(i);
        scene.Intersect(ray);
        // The count is read from the ray and not from the result of Intersect, so single rays and
        // packets are judged by the same test. The bool adds 0 or 1.
        answered += Answered(ray);
    }
    return answered;
}

template <class RayClass>
std::size_t OurPackets(const OurScene& scene, OurRays<RayClass>& rays, bool sharedOrigin)
{
    std::size_t answered = 0;
    // Whole groups of four are traced and a remainder is left out: of ten rays, the groups at 0
    // and 4 run and rays 8 and 9 do not. EmbreePackets has the same bound, so the counts stay
    // comparable.
    for (std::size_t i = 0; i + 3 < rays.Size(); i += 4) {
        RayPacket4 packet(&rays.Fresh(i), &rays.Fresh(i + 1), &rays.Fresh(i + 2), &rays.Fresh(i + 3), sharedOrigin);
        scene.IntersectPacket(packet);
        // Has to come before the count, which looks at the four rays and not at the packet.
        packet.Store();
        for (std::size_t k = 0; k < 4; ++k)
            answered += Answered(rays.At(i + k));
    }
    return answered;
}

// ---------------------------------------------------------------------------------------------
// Embree's side.

// Uncommitted, with its own copy of the triangles.
RTCScene NewMeshScene(RTCDevice device, const Triangles& triangles)
{
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates the buffer and keeps it with the geometry, so the triangles passed in are
    // not needed once the loops below have copied them.
    auto* const vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), triangles.points.size()));
    for (std::size_t i = 0; i < triangles.points.size(); ++i) {
        vertices[3 * i] = triangles.points[i].x;
        vertices[3 * i + 1] = triangles.points[i].y;
        vertices[3 * i + 2] = triangles.points[i].z;
    }
    auto* const indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles.faces.size()));
    for (std::size_t i = 0; i < triangles.faces.size(); ++i) {
        indices[3 * i] = triangles.faces[i].a;
        indices[3 * i + 1] = triangles.faces[i].b;
        indices[3 * i + 2] = triangles.faces[i].c;
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // Attaching gave the scene its own reference, so dropping ours leaves the scene as owner of
    // the geometry. The caller owns the returned scene and has to release it.
    rtcReleaseGeometry(geometry);
    return scene;
}

// Uncommitted. Our forward matrices are the images of the axes, then the translation: Embree's
// column-major 3 x 4 layout.
RTCScene NewInstanceScene(RTCDevice device, RTCScene mesh, const std::vector<TransformPair>& placements)
{
    RTCScene scene = rtcNewScene(device);
    for (const TransformPair& placement : placements) {
        RTCGeometry instance = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
        // The mesh scene must be committed before the scene of instances is, because the build
        // needs its bounds.
        rtcSetGeometryInstancedScene(instance, mesh);
        rtcSetGeometryTransform(instance, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, placement.forward.data());
        rtcCommitGeometry(instance);
        rtcAttachGeometry(scene, instance);
        rtcReleaseGeometry(instance);
    }
    return scene;
}

// Takes over the scene: it is released here and the handle must not be used afterwards. The caller
// has created and filled the scene before the call, so neither that nor the release is in the
// time.
double CommitSeconds(RTCScene scene)
{
    const double seconds = Seconds([&] { rtcCommitScene(scene); });
    rtcReleaseScene(scene);
    return seconds;
}

// The mesh alone, or the mesh instanced once per placement.
class EmbreeScene {
public:
    EmbreeScene(RTCDevice device, const Triangles& triangles, const std::vector<TransformPair>* placements)
        : mesh_(NewMeshScene(device, triangles))
    {
        // The mesh is committed first, since the instances refer to it. Without placements
        // instances_ stays null, and Get then returns the mesh itself.
        rtcCommitScene(mesh_);
        if (placements != nullptr) {
            instances_ = NewInstanceScene(device, mesh_, *placements);
            rtcCommitScene(instances_);
        }
    }
    ~EmbreeScene()
    {
        if (instances_ != nullptr)
            rtcReleaseScene(instances_);
        rtcReleaseScene(mesh_);
    }
    // A copy would hold the same two handles and release them a second time in its destructor.
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;

    RTCScene Get() const { return instances_ != nullptr ? instances_ : mesh_; }
    RTCScene GetMesh() const { return mesh_; }

private:
    RTCScene mesh_;
    RTCScene instances_ = nullptr;
};

void Fill(RTCRay& ray, const RaySpec& spec)
{
    ray.org_x = spec.origin.x;
    ray.org_y = spec.origin.y;
    ray.org_z = spec.origin.z;
    ray.dir_x = spec.direction.x;
    ray.dir_y = spec.direction.y;
    ray.dir_z = spec.direction.z;
    ray.tnear = spec.tnear;
    ray.tfar = spec.tfar;
    ray.time = 0.0f;
    // With all mask bits set, no geometry is skipped because of its mask.
    ray.mask = ~0u;
    ray.id = 0;
    ray.flags = 0;
}

// Writes one ray into lane k, 0 to 3, of a packet that stores each field as four values side by
// side. The other lanes are left as they are.
void Fill(RTCRay4& ray, std::size_t k, const RaySpec& spec)
{
    ray.org_x[k] = spec.origin.x;
    ray.org_y[k] = spec.origin.y;
    ray.org_z[k] = spec.origin.z;
    ray.dir_x[k] = spec.direction.x;
    ray.dir_y[k] = spec.direction.y;
    ray.dir_z[k] = spec.direction.z;
    ray.tnear[k] = spec.tnear;
    ray.tfar[k] = spec.tfar;
    ray.time[k] = 0.0f;
    ray.mask[k] = ~0u;
    ray.id[k] = 0;
    ray.flags[k] = 0;
}

// Hits (or blocked rays); the hit distances when asked for.
std::size_t EmbreeSingles(RTCScene scene, const std::vector<RaySpec>& specs, bool occlusion,
                          std::vector<float>* distances = nullptr)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    std::size_t answered = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (occlusion) {
            // The ray is filled anew for each trace because Embree writes its answer into it; our
            // side does the matching work in Fresh.
            RTCRay ray;
            Fill(ray, specs[i]);
            rtcOccluded1(scene, &context, &ray);
            // Embree sets tfar to minus infinity when something blocks the ray and leaves it alone
            // otherwise. The test therefore needs rays whose own tfar is not negative.
            answered += ray.tfar < 0.0f;
            continue;
        }
        RTCRayHit hit;
        Fill(hit.ray, specs[i]);
        // Embree writes the hit when it finds one and leaves it unchanged on a miss, so the
        // invalid id set here is what marks a miss afterwards.
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        hit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &hit);
        const bool found = hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        answered += found;
        // The caller must have sized the list to one entry per ray. Misses get an entry too, so
        // that index i means the same ray in both lists. In occlusion runs the loop has moved on
        // before this point and nothing is stored.
        if (distances != nullptr)
            (*distances)[i] = found ? hit.ray.tfar : kRayInfinity;
    }
    return answered;
}

std::size_t EmbreePackets(RTCScene scene, const std::vector<RaySpec>& specs, bool occlusion)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    // Minus one switches a lane on, so all four rays are traced. Embree requires the mask for four
    // rays to be aligned to 16 bytes.
    alignas(16) const int valid[4] = {-1, -1, -1, -1};
    std::size_t answered = 0;
    for (std::size_t i = 0; i + 3 < specs.size(); i += 4) {
        if (occlusion) {
            RTCRay4 ray;
            for (std::size_t k = 0; k < 4; ++k)
                Fill(ray, k, specs[i + k]);
            rtcOccluded4(valid, scene, &context, &ray);
            for (std::size_t k = 0; k < 4; ++k)
                answered += ray.tfar[k] < 0.0f;
            continue;
        }
        RTCRayHit4 hit;
        for (std::size_t k = 0; k < 4; ++k) {
            Fill(hit.ray, k, specs[i + k]);
            hit.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
            hit.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
        }
        rtcIntersect4(valid, scene, &context, &hit);
        for (std::size_t k = 0; k < 4; ++k)
            answered += hit.hit.geomID[k] != RTC_INVALID_GEOMETRY_ID;
    }
    return answered;
}

// ---------------------------------------------------------------------------------------------
// The cases.

struct Workload {
    Workload(std::string name_, std::unique_ptr<OurScene> ours_, std::unique_ptr<EmbreeScene> embree_)
        : name(std::move(name_)), ours(std::move(ours_)), embree(std::move(embree_))
    {
    }

    std::string name;
    std::unique_ptr<OurScene> ours;
    std::unique_ptr<EmbreeScene> embree;
    // The registered cases keep references to these lists and to the scenes above, so a workload
    // must be complete before its cases are registered and must outlive the benchmark run.
    std::vector<RaySpec> primary;
    std::vector<RaySpec> random;
    std::vector<RaySpec> shadow;
};

// Rays answered by each side in the last run of a case: they must agree.
struct Answers {
    std::size_t ours = 0;
    std::size_t embree = 0;
};

// Filled by the cases as they finish and read by main at the end. A side that was not run keeps
// its count of 0.
std::map<std::string, Answers>& AnswerCounts()
{
    static std::map<std::string, Answers> counts;
    return counts;
}

template <class RayClass>
void RegisterOurs(const std::string& name, const OurScene& scene, const std::vector<RaySpec>& specs, bool packets,
                  bool sharedOrigin)
{
    // Shared, because the benchmark library stores a copy of the lambda and the rays have to live
    // as long as it does. The specs are copied into rays here and not used again on our side.
    auto rays = std::make_shared<OurRays<RayClass>>(specs);
    benchmark::RegisterBenchmark((name + "/ours").c_str(), [=, &scene](benchmark::State& state) {
        std::size_t answered = 0;
        for (auto _ : state) {
            answered = packets ? OurPackets(scene, *rays, sharedOrigin) : OurSingles(scene, *rays);
            benchmark::DoNotOptimize(answered);
        }
        // Assigned and not added: the library may run a case several times while it looks for a
        // good number of iterations, and each run counts the full set of rays from zero.
        AnswerCounts()[name].ours = answered;
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rays->Size()));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RegisterTraversal(const Workload& w, const std::string& kind, const std::vector<RaySpec>& specs, bool shadow,
                       bool sharedOrigin)
{
    for (const bool packets : {false, true}) {
        // The two sides differ in the ending alone, as in mesh_primary_packet/ours and
        // mesh_primary_packet/embree. The report in main finds the partner by that, so the endings
        // must stay as they are.
        const std::string name = w.name + "_" + kind + (packets ? "_packet" : "_single");
        if (shadow)
            RegisterOurs<ShadowRay>(name, *w.ours, specs, packets, sharedOrigin);
        else
            RegisterOurs<EyeRay>(name, *w.ours, specs, packets, sharedOrigin);
        const RTCScene embree = w.embree->Get();
        // The specs are captured by reference and the scene as a bare handle that holds no
        // reference of its own, so both depend on the workload staying alive. The name is copied.
        benchmark::RegisterBenchmark((name + "/embree").c_str(), [=, &specs](benchmark::State& state) {
            std::size_t answered = 0;
            for (auto _ : state) {
                answered = packets ? EmbreePackets(embree, specs, shadow) : EmbreeSingles(embree, specs, shadow);
                benchmark::DoNotOptimize(answered);
            }
            AnswerCounts()[name].embree = answered;
            state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * specs.size()));
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

// The mesh tree's walk alone, as a floor under the mesh cases: each ray, traced once, walks
// the tree again with its hit already known and no triangle test, so it visits the nodes and
// leaves of its full trace and reads the records there, and nothing else.
class RecordReads {
public:
    explicit RecordReads(const MeshTriangleRecord* records) : records_(records) {}

    bool Test(std::uint32_t j, Ray&)
    {
        // Summing the flags forces the record to be read, and Flags gives the sum a use so that
        // the compiler cannot drop the reads. Returning false reports no hit, so the ray keeps the
        // one it came with.
        flags_ += records_[j].flags;
        return false;
    }
    // The walk here is made with single rays, so packets get an empty mask and no record is read
    // for them.
    Mask4 TestPacket(std::uint32_t, RayPacket4&) const { return Mask4{}; }
    void Prefetch(std::uint32_t j) const { PrefetchTriangleRecord(records_ + j); }
    std::uintptr_t Address(std::uint32_t j) const
    {
        return reinterpret_cast<std::uintptr_t>(records_) + std::uintptr_t{j} * sizeof(MeshTriangleRecord);
    }
    unsigned Flags() const { return flags_; }

private:
    const MeshTriangleRecord* records_;
    unsigned flags_ = 0;
};

void RegisterNodesOnly(const Workload& w, const std::string& kind, const std::vector<RaySpec>& specs)
{
    const std::string name = w.name + "_" + kind + "_nodes_only";
    auto rays = std::make_shared<OurRays<EyeRay>>(specs);
    // Has to run before the timed loop: it leaves its hit in each ray, and Traced hands the rays
    // out without clearing it. With Fresh the walk would go on past the known hit and visit more
    // nodes than the full trace.
    OurSingles(*w.ours, *rays);
    // The walk goes straight into the mesh's own tree with the rays as given. That fits a workload
    // whose mesh stands at the identity placement; under another transform the rays would first
    // have to be taken into the mesh's space.
    const MeshData& data = w.ours->GetMeshData();
    benchmark::RegisterBenchmark((name + "/ours").c_str(), [=, &data](benchmark::State& state) {
        for (auto _ : state) {
            RecordReads reads(data.records.data());
            for (std::size_t i = 0; i < rays->Size(); ++i)
                data.tree->GetTree().Intersect(rays->Traced(i), reads);
            benchmark::DoNotOptimize(reads.Flags());
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    // Embree's figure is for its full trace, triangle tests included, so the ratio sets our bare
    // walk against all of Embree's work.
    const RTCScene embree = w.embree->Get();
    benchmark::RegisterBenchmark((name + "/embree").c_str(), [=, &specs](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(EmbreeSingles(embree, specs, false));
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The sweep of a real build, timed call by call: its summed time over the build's threads is
// what the exhaustive split search costs by itself, a floor under the build.
class TimedSweepSplitter : public KDTreeSplitter {
public:
    SplitChoice FindSplit(std::span<const BoundingBox> boxes, const NodeBoundaries& boundaries,
                          const BoundingBox& nodeBox) const override
    {
        const auto start = std::chrono::steady_clock::now();
        const SplitChoice choice = sweep_.FindSplit(boxes, boundaries, nodeBox);
        // The build may call this from several threads at once, so the sum is atomic. FloorSeconds
        // multiplies by 1e-9, which takes one tick of the steady clock to be a nanosecond.
        nanoseconds_ += (std::chrono::steady_clock::now() - start).count();
        return choice;
    }

    // The sweep's seconds of one build per build thread.
    double FloorSeconds(const OurScene& scene) const
    {
        // Cleared first, so the sum covers this one build. Two builds with the same splitter must
        // not overlap, or each would count the other's sweeps.
        nanoseconds_ = 0;
        scene.RebuildMeshTree(*this);
        // Spreads the summed time evenly over the processors: 4e9 nanoseconds on 8 of them come to
        // 0.5 seconds.
        return 1e-9 * static_cast<double>(nanoseconds_.load()) / static_cast<double>(GetProcessorCount());
    }

private:
    ExhaustiveSweepSplitter sweep_;
    // Mutable because FindSplit is const in the interface and still has to add its time.
    mutable std::atomic<std::int64_t> nanoseconds_{0};
};

// Builds are timed by hand: only the build itself, not the making of the inputs.
template <class Build>
void RegisterBuild(const std::string& name, Build build)
{
    // The callable is copied into the case and returns the seconds of one build, which become the
    // time of that iteration. The count is fixed at three, so the library does not repeat long
    // builds to settle on a number.
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        for (auto _ : state)
            state.SetIterationTime(build());
    })->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

std::vector<float> PrimaryDistances(const Workload& w)
{
    // Embree's distances place the shadow rays for both sides, so the two trace the same list even
    // where their own distances would differ slightly. The primary rays must be filled in first.
    std::vector<float> distances(w.primary.size());
    EmbreeSingles(w.embree->Get(), w.primary, false, &distances);
    return distances;
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark library's own options out of argc and argv before anything is
    // registered.
    benchmark::Initialize(&argc, argv);
    OpaqueServices services;
    // Installed before the scenes are made and the first rays are traced, both of which happen
    // while the cases are being set up.
    SetTraceServices(&services);
    // Every side is opaque to shadow rays, as Embree's occlusion queries see it.
    static int material;
    // The address of an int serves as the material pointer. IsOpaque and GetTransparency above
    // answer without reading the material, so nothing there looks behind it. Being static, it
    // keeps its address until the program ends.
    SetMaterialOverride({reinterpret_cast<Material*>(&material), true});
    RTCDevice device = rtcNewDevice("threads=1");

    // The fixed seed repeats the same placements and rays from run to run. One generator feeds the
    // placements, then the mesh's random rays, then those of the instances, so moving one of these
    // steps changes the ones after it.
    std::mt19937 random(2024);
    // Two triangles per grid cell: 2 * 1000 * 500 = 1000000 here and 2 * 100 * 50 = 10000 in the
    // smaller mesh, which the thousand placements turn into ten million triangles to be hit.
    const Triangles torus = BumpyTorus(1000, 500);
    const Triangles instanced = BumpyTorus(100, 50);
    const std::vector<TransformPair> placements = Placements(random);
    std::printf("mesh: %zu triangles; instances: %zu of %zu triangles\n", torus.faces.size(), placements.size(),
                instanced.faces.size());

    Workload mesh{"mesh", std::make_unique<OurScene>(torus, std::vector<TransformPair>{TransformPair::Identity()}),
                  std::make_unique<EmbreeScene>(device, torus, nullptr)};
    // The primary rays come first, because the random rays take their number from them and the
    // shadow rays start from their hits.
    mesh.primary = PrimaryRays({0.0f, -2.6f, 2.2f}, {0, 0, 0}, 0.5f);
    mesh.random = RandomRays(random, mesh.ours->GetBounds(), mesh.primary.size());
    mesh.shadow = ShadowRays(mesh.primary, PrimaryDistances(mesh), {1.5f, -1.0f, 3.0f}, 0.3f, 1e-3f);

    Workload instances{"instances", std::make_unique<OurScene>(instanced, placements),
                       std::make_unique<EmbreeScene>(device, instanced, &placements)};
    // Aims at the middle of the cube of side 60 that the placements are shifted into.
    instances.primary = PrimaryRays({30.0f, -45.0f, 40.0f}, {30, 30, 30}, 0.6f);
    instances.random = RandomRays(random, instances.ours->GetBounds(), instances.primary.size());
    instances.shadow = ShadowRays(instances.primary, PrimaryDistances(instances), {80.0f, -20.0f, 90.0f}, 5.0f, 1e-3f);

    // The last two arguments say whether these are shadow rays and whether each group of four
    // shares its origin. Primary rays share the eye and shadow rays their hit point; random rays
    // share nothing.
    for (const Workload* w : {&mesh, &instances}) {
        RegisterTraversal(*w, "primary", w->primary, false, true);
        RegisterTraversal(*w, "random", w->random, false, false);
        RegisterTraversal(*w, "shadow", w->shadow, true, true);
    }
    // Given for the mesh alone, whose single placement is the identity, so that its rays can be
    // walked through the mesh tree unchanged.
    RegisterNodesOnly(mesh, "primary", mesh.primary);
    RegisterNodesOnly(mesh, "random", mesh.random);
    // Builds use every processor on both sides: ours builds large subtrees on threads of their own.
    RTCDevice buildDevice = rtcNewDevice(nullptr);
    // A second copy of the small mesh, so that the instance scenes built on this device refer to a
    // mesh scene on the same device.
    const EmbreeScene instancedOnBuildDevice(buildDevice, instanced, nullptr);
    RegisterBuild("build_mesh/ours", [&] { return mesh.ours->RebuildMeshTree(); });
    // NewMeshScene finishes before CommitSeconds starts its timer, so copying the triangles into
    // Embree's buffers is not counted. These lambdas refer to locals of main and are called while
    // the benchmarks run below.
    RegisterBuild("build_mesh/embree", [&] { return CommitSeconds(NewMeshScene(buildDevice, torus)); });
    const TimedSweepSplitter timedSweep;
    RegisterBuild("build_mesh/sweep_floor", [&] { return timedSweep.FloorSeconds(*mesh.ours); });
    RegisterBuild("build_instances/ours", [&] { return instances.ours->RebuildSceneTree(); });
    RegisterBuild("build_instances/embree", [&] {
        return CommitSeconds(NewInstanceScene(buildDevice, instancedOnBuildDevice.GetMesh(), placements));
    });

    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const auto& entry : reporter.Seconds()) {
        const std::string& name = entry.first;
        const auto slash = name.find("/ours");
        // The five characters of "/ours" are swapped for "/embree" and anything after them is
        // kept: a/ours/x is compared with a/embree/x. Names without "/ours" are passed over, so
        // the sweep floor is printed separately below.
        if (slash != std::string::npos)
            reporter.PrintRatio(name.substr(0, slash), "embree", name,
                                name.substr(0, slash) + "/embree" + name.substr(slash + 5));
    }
    const auto floor = reporter.Seconds().find("build_mesh/sweep_floor");
    // The entry is missing when that case was not run, for example because a filter left it out.
    if (floor != reporter.Seconds().end()) {
        // Builds report milliseconds.
        std::printf("build_mesh sweep_floor_ms=%.1f\n", floor->second);
        reporter.PrintRatio("build_mesh sweep_floor", "embree", "build_mesh/sweep_floor", "build_mesh/embree");
    }
    for (const auto& [name, answers] : AnswerCounts())
        if (answers.ours != answers.embree)
            std::printf("%s: %zu rays answered, Embree %zu\n", name.c_str(), answers.ours, answers.embree);

    rtcReleaseDevice(device);
    rtcReleaseDevice(buildDevice);
    // The services object is a local of main, so the global pointer to it is cleared before it
    // goes out of scope.
    SetTraceServices(nullptr);
    benchmark::Shutdown();
    return 0;
}
