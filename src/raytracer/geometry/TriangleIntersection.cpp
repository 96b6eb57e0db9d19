/*
 * Prepares the per-mesh state for the triangle tests and holds their less frequent steps: section
 * clipping, opacity of a hit and the decision close to edges. A state is made once per ray or
 * packet and mesh, then read by the test of each record. The inline tests call back here when a
 * value falls within the mesh's margin, when a hit must be checked against section planes, or when
 * a probe's hit may end it. The scalar packet test goes through the same steps one entry at a
 * time.
 */
#include "geometry/TriangleIntersection.h"

#include "geometry/PolygonMesh.h"
#include "geometry/SectionPlaneClip.h"
#include "geometry/SpaceTransforms.h"
#include "geometry/SurfaceMaterial.h"
#include "scene/RenderSettings.h"

namespace Orvex {

TriangleRayState MakeTriangleRayState(const Ray& ray, PolygonMesh& mesh)
{
    TriangleRayState s;
    for (int i = 0; i < kRotatedComponents; ++i) {
        s.origin[i] = ray.origin[i % 3];
        s.direction[i] = ray.direction[i % 3];
    }
    s.edgeScale = EdgeScaleOf(s.origin, s.direction);
    s.meshMargin = TriangleDetail::EdgeMargin(mesh.GetMeshData().largestMarginTerms, s.edgeScale);
    s.object = &mesh;
    s.mesh = &mesh;
    // A start on another object gives null, so no triangle of this mesh is skipped.
    s.startPrimitive = ray.originObject == s.object ? ray.originPrimitive : nullptr;
    const bool shadow = ray.IsShadow();
    const bool doubleSided = mesh.GetDoubleSided();
    // On a single-sided mesh a shadow ray without the light flag hits back sides, one with the
    // flag hits both, and other rays hit front sides. The cast to ShadowRay is reached only once
    // shadow is known to be true.
    s.rejectFront = !doubleSided && shadow && !static_cast<const ShadowRay&>(ray).lightFlag;
    s.rejectBack = !doubleSided && !shadow;
    // IsAnyHit must come first, as it guards the cast to ProbeRay.
    s.testOpacity = ray.IsAnyHit() && !static_cast<const ProbeRay&>(ray).ignoreOpacity;
    s.clipSections = ray.IsPrimary() && GetRenderSettings().GetSectionPlanesEnabled();
    return s;
}

TrianglePacketState MakeTrianglePacketState(const RayPacket4& packet, PolygonMesh& mesh)
{
    TrianglePacketState s;
    const __m128 origins[3] = {packet.originX, packet.originY, packet.originZ};
    const __m128 directions[3] = {packet.directionX, packet.directionY, packet.directionZ};
    for (int i = 0; i < kRotatedComponents; ++i) {
        s.origin[i] = origins[i % 3];
        s.direction[i] = directions[i % 3];
    }
    // _mm_load_ps below needs this 16-byte alignment.
    alignas(16) float margins[4];
    for (int i = 0; i < 4; ++i) {
        float o[3];
        float d[3];
        for (int axis = 0; axis < 3; ++axis) {
            o[axis] = origins[axis][i];
            d[axis] = directions[axis][i];
        }
        s.edgeScales[i] = EdgeScaleOf(o, d);
        margins[i] = TriangleDetail::EdgeMargin(mesh.GetMeshData().largestMarginTerms, s.edgeScales[i]);
    }
    s.meshMargin = _mm_load_ps(margins);
    s.object = &mesh;
    s.mesh = &mesh;
    s.eitherSide = mesh.GetDoubleSided() ? AsFloats(Mask4{~0u, ~0u, ~0u, ~0u}) : AsFloats(packet.lightFlagMask);
    // Lets the packet test leave out its four start comparisons per triangle when no entry begins
    // on this mesh.
    s.checkStart = false;
    for (const RayHit& start : packet.originHits)
        s.checkStart = s.checkStart || start.object == s.object;
    // The first ray answers for the whole packet, so primary rays must not share a packet with
    // other kinds.
    s.clipSections = packet.rays[0]->IsPrimary() && GetRenderSettings().GetSectionPlanesEnabled();
    return s;
}

// An affine transform takes o + t * d to the transformed o plus t times the transformed d, so the
// object-space t fits the world ray as long as its direction is not normalised again.
bool IsClippedBySections(const TriangleRayState& s, float t)
{
    BasicRay world{{s.origin[0], s.origin[1], s.origin[2]}, {s.direction[0], s.direction[1], s.direction[2]}};
    TransformRayToWorld(world, s.mesh->GetWorldTransform());
    return IsClippedBySectionPlanes(world.GetPoint(t), *s.mesh);
}

// Does for four rays what IsClippedBySections does for one; hits is a copy that the clip call
// narrows.
Mask4 KeepUnclipped(const RayPacket4& packet, __m128 t, Mask4 hits, PolygonMesh& mesh)
{
    const Matrix3x4& forward = mesh.GetWorldTransform().forward;
    const PacketVector origins = TransformPoints(forward, PacketOrigins(packet));
    const PacketVector directions = TransformDirections(forward, PacketDirections(packet));
    ClipPacketBySectionPlanes(origins + directions * t, mesh, hits);
    return hits;
}

// Sets the flag but does not clear it, so a later transparent hit leaves an earlier block in
// place.
void BlockIfOpaque(ProbeRay& ray, const PolygonMesh& mesh, const MeshTriangle& triangle, bool front)
{
    if (IsOpaqueFor(mesh.GetTriangleMaterial(triangle, front), mesh))
        ray.blocked = true;
}

// Both sides are looked up once, then chosen per entry by mask. If only the back is opaque and
// front is set for entries 0 and 2, hits on entries 1 and 3 remain.
Mask4 OpaqueHits(const PolygonMesh& mesh, const MeshTriangle& triangle, Mask4 hits, Mask4 front)
{
    const bool frontOpaque = IsOpaqueFor(mesh.GetTriangleMaterial(triangle, true), mesh);
    const bool backOpaque = IsOpaqueFor(mesh.GetTriangleMaterial(triangle, false), mesh);
    const Mask4 all{~0u, ~0u, ~0u, ~0u};
    const Mask4 opaque = (frontOpaque ? front : Mask4{}) | (backOpaque ? all & ~front : Mask4{});
    return hits & opaque;
}

namespace TriangleDetail {

// The rotated components of entry i.
void EntryComponents(const TrianglePacketState& s, int i, float* o, float* d)
{
    for (int axis = 0; axis < kRotatedComponents; ++axis) {
        o[axis] = s.origin[axis][i];
        d[axis] = s.direction[axis][i];
    }
}

// Narrows the doubt in steps, so that the costly corner test runs last. With a margin of 0.001 and
// b = 1, a u of -0.3 puts the point outside at once, while a u of -0.0001 could be rounding and
// goes to the corners unless v or w already rules it out.
bool InsideNearEdges(float u, float v, float w, float b, const MeshTriangleRecord& r, const float* o, const float* d,
                     const EdgeScale& scale)
{
    const float margin = EdgeMargin(MarginTermsOf(r), scale);
    if (std::fabs(u) > margin && std::fabs(v) > margin && std::fabs(w) > margin)
        return SignsAgree(u, v, w);
    // u, v and w sum to b, so an inside point has them all on b's side of zero.
    const std::uint32_t sign = std::bit_cast<std::uint32_t>(b) >> 31;
    for (const float x : {u, v, w})
        if ((std::bit_cast<std::uint32_t>(x) >> 31) != sign && std::fabs(x) > margin)
            return false;
    return RayEntersTriangle(MakeShearedRay({o[0], o[1], o[2]}, {d[0], d[1], d[2]}), *r.triangle);
}

Mask4 InsideNearEdges(const MeshTriangleRecord& r, const TrianglePacketState& s, __m128 u, __m128 v, __m128 w,
                      __m128 b, int bits)
{
    Mask4 inside{};
    for (int i = 0; i < 4; ++i) {
        // Bits of 5 decide entries 0 and 2; the others stay zero, which lets the caller OR the
        // result into its own mask.
        if ((bits & (1 << i)) == 0)
            continue;
        float o[kRotatedComponents];
        float d[kRotatedComponents];
        EntryComponents(s, i, o, d);
        if (InsideNearEdges(u[i], v[i], w[i], b[i], r, o, d, s.edgeScales[i]))
            inside[i] = ~0u;
    }
    return inside;
}

} // namespace TriangleDetail

namespace ScalarPacket {

Mask4 IntersectTrianglePacket(const MeshTriangleRecord& r, RayPacket4& packet, const TrianglePacketState& s)
{
    using namespace TriangleDetail;
    Mask4 hits{};
    Mask4 front{};
    const Mask4 eitherSide = AsMask(s.eitherSide);
    for (int i = 0; i < 4; ++i) {
        // Object and triangle must both match, so a ray that starts on another object is still
        // tested here.
        if (packet.originHits[i] == RayHit{s.object, r.triangle})
            continue;
        float o[kRotatedComponents];
        float d[kRotatedComponents];
        EntryComponents(s, i, o, d);
        const EdgeScale& scale = s.edgeScales[i];
        const Candidate h = Evaluate(r, o, d, scale, s.meshMargin[i]);
        if (!h.inside)
            continue;
        const float c = FacingOf(r, h.b);
        // Evaluate has already refused any |b| below kParallelLimit, so this does not divide by
        // zero. With b = 0.5 and e = 2, t is 4, and a scaled u of 0.1 becomes 0.2.
        const float inverse = 1.0f / h.b;
        const float t = inverse * h.e;
        if (!(eitherSide[i] != 0 || packet.shadowSign[i] * c < 0.0f))
            continue;
        // An equal distance keeps the earlier hit; the minimum is excluded and the maximum
        // included. hitDistance is compared even before a first hit, so it must start out beyond
        // any distance that should count.
        if (!(t < packet.hitDistance[i] && packet.minDistance[i] < t && t <= packet.maxDistance[i]))
            continue;
        if (s.clipSections) {
            // The clip works on four entries, so t is spread over them and the mask holds this one
            // alone.
            Mask4 entry{};
            entry[i] = ~0u;
            if (MaskBits(KeepUnclipped(packet, _mm_set1_ps(t), entry, *s.mesh)) == 0)
                continue;
        }
        // Written after the last refusal, so a rejected entry keeps its former hit whole.
        packet.hitDistance[i] = t;
        packet.surfaceU[i] = inverse * h.u;
        packet.surfaceV[i] = inverse * h.v;
        packet.hits[i] = {s.object, r.triangle};
        hits[i] = ~0u;
        front[i] = c < 0.0f ? ~0u : 0u;
    }
    // Opacity is asked only for probes that took a hit on this triangle, and doneMask gains
    // entries without losing earlier ones.
    const Mask4 probes = hits & packet.opacityTestMask;
    if (MaskBits(probes) != 0)
        packet.doneMask |= OpaqueHits(*s.mesh, *r.triangle, probes, front);
    return hits;
}

} // namespace ScalarPacket

} // namespace Orvex
