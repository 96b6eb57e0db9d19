/*
 * Turns the emitter shapes of light messages into samplable objects and does their geometry.
 * MakeAreaLightShape picks the class by the variant's type; from then on the light works through
 * the AreaLightImpl interface. The rectangle and the box scale the sample (u, v) directly, while
 * the sphere aims it into the cone it fills as seen from the shading point. The polygon mesh gives
 * geometry and a direction but throws when asked to act as an emitter. Comparison must enter
 * through SameAreaShape, because the Equals overrides downcast without a check.
 */
#include "lights/AreaLightShapes.h"

#include "foundation/WorkerGenerators.h"
#include "geometry/PolygonMesh.h"
#include "geometry/SpaceTransforms.h"

#include <boost/variant/static_visitor.hpp>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <typeinfo>

namespace Orvex {

namespace {

constexpr float kPi = 3.1415927f;

// The cast is unchecked, so the classes must already be known to match.
template <class Shape>
const Shape& Same(const AreaLightImpl& other)
{
    return static_cast<const Shape&>(other);
}

// Being noreturn lets overrides that return a value end with this call and no return statement.
[[noreturn]] void Unimplemented(const char* operation, const char* shape)
{
    throw std::runtime_error(std::string(operation) + " unimplemented for " + shape);
}

} // namespace

bool SameAreaShape(const AreaLightImpl& a, const AreaLightImpl& b)
{
    // The class test comes first and short-circuits, so Equals never receives an object its cast
    // would misread.
    return typeid(a) == typeid(b) && a.Equals(b);
}

Point RectangularAreaImpl::GetRandomPhotonOrigin() const
{
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    const float r1 = generator.NextFloat();
    const float r2 = generator.NextFloat();
    // Subtracting a half centres the draw on the origin: with width 2, a draw of 0.75 gives x =
    // 0.5.
    return {(r1 - 0.5f) * x_, (r2 - 0.5f) * y_, 0.0f};
}

std::unique_ptr<PolygonMesh> RectangularAreaImpl::CreateEmitterGeometry() const
{
    const float hx = x_ / 2.0f;
    const float hy = y_ / 2.0f;
    // The corners run counter-clockwise seen from +z, in the plane z = 0 that GetRandomPoint also
    // uses; z_ plays no part.
    auto mesh = std::make_unique<PolygonMesh>(std::vector<Point>{{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}});
    const std::uint32_t corners[] = {0, 1, 2, 3};
    mesh->BuildTriangles(corners);
    return mesh;
}

bool RectangularAreaImpl::Equals(const AreaLightImpl& other) const
{
    const auto& o = Same<RectangularAreaImpl>(other);
    // The comparison is exact, and z_ counts although no sampled point depends on it.
    return x_ == o.x_ && y_ == o.y_ && z_ == o.z_;
}

RectangularCuboidAreaImpl::RectangularCuboidAreaImpl(float x, float y, float z) : x_(x), y_(y), z_(z)
{
    // Each row holds width, height, offset, area, then the axes of width, height and normal. A box
    // of 2 x 4 x 6 gets areas 8 at z = ±3, 24 at x = ±1 and 12 at y = ±2, 88 in all, so one x face
    // is chosen with chance 24 / 88.
    faces_ = {
        {x, y, -z / 2.0f, x * y, 0, 1, 2}, {x, y, z / 2.0f, x * y, 0, 1, 2},
        {y, z, -x / 2.0f, y * z, 1, 2, 0}, {y, z, x / 2.0f, y * z, 1, 2, 0},
        {x, z, y / 2.0f, x * z, 0, 2, 1},  {x, z, -y / 2.0f, x * z, 0, 2, 1},
    };
    faceDistribution_.Reserve(faces_.size());
    // The distribution keeps pointers into faces_, so faces_ must be filled before this loop and
    // not grow or be reassigned after it.
    for (const CuboidFace& face : faces_)
        faceDistribution_.Add(&face, face.area);
    faceDistribution_.Normalise();
}

Point RectangularCuboidAreaImpl::GetRandomPoint(const Vector3&, const Vector2& uv) const
{
    // The face comes from a separate draw of the worker's generator, so the same uv can land on
    // different faces. The shading point is ignored, and faces turned away from it are chosen too.
    const CuboidFace& face = *faceDistribution_.Choose(GetWorkerMersenne().NextFloat()).item;
    Point out;
    // The axis indices place the flat sample in space: on the +x face of a 2 x 4 x 6 box, uv
    // (0.25, -0.5) gives y = 1, z = -3 and x = 1.
    out[face.uAxis] = uv.x * face.width;
    out[face.vAxis] = uv.y * face.height;
    out[face.normalAxis] = face.offset;
    return out;
}

Point RectangularCuboidAreaImpl::GetRandomPhotonOrigin() const
{
    Unimplemented("GetRandomPhotonOrigin", "RectangularCuboidArea");
}

std::unique_ptr<PolygonMesh> RectangularCuboidAreaImpl::CreateEmitterGeometry() const
{
    // Null means the shape has no visible geometry; callers must test for it.
    return nullptr;
}

bool RectangularCuboidAreaImpl::Equals(const AreaLightImpl& other) const
{
    const auto& o = Same<RectangularCuboidAreaImpl>(other);
    return x_ == o.x_ && y_ == o.y_ && z_ == o.z_;
}

float SphericalAreaImpl::GetArea() const
{
    const float r = diameter_ / 2.0f;
    // This is the area of the disc the sphere shows from afar, not of its surface: diameter 2
    // gives about 3.14, not 12.57.
    return kPi * r * r;
}

bool SphericalAreaImpl::IlluminatesPoint(const Point& p) const
{
    const float r = diameter_ / 2.0f;
    // The bound matches the one in GetRandomPoint, so a point accepted here is sampled through the
    // cone there.
    return Dot(p, p) - r * r >= 0.00001f;
}

Point SphericalAreaImpl::GetRandomPoint(const Vector3& v, const Vector2& uv) const
{
    const float r = diameter_ / 2.0f;
    const float distanceSquared = Dot(v, v);
    const float qc = distanceSquared - r * r;
    // A shading point at the centre also ends here, which keeps the division by the distance below
    // away from zero. Equal steps in z cut equal areas from a sphere, so a uniform z and a uniform
    // angle give a uniform point.
    if (qc < 0.00001f) {
        // Inside or on the sphere: any point of it.
        const float z = 1.0f - 2.0f * (uv.x + 0.5f);
        const float s = std::max(1.0f - z * z, 0.0f);
        const float phi = 2.0f * kPi * (uv.y + 0.5f);
        return {r * std::cos(phi) * std::sqrt(s), r * std::sin(phi) * std::sqrt(s), r * z};
    }
    const Vector3 a = v / std::sqrt(distanceSquared);
    // t1 is perpendicular to a. Dropping the smaller of x and y leaves a squared length of at
    // least one half to divide by, even when a points along z.
    const Vector3 t1 = std::fabs(a.x) > std::fabs(a.y) ? Vector3{-a.z, 0.0f, a.x} / std::sqrt(a.x * a.x + a.z * a.z)
                                                       : Vector3{0.0f, a.z, -a.y} / std::sqrt(a.y * a.y + a.z * a.z);
    const Vector3 t2 = CrossProduct(a, t1);

    // The cone that just touches the sphere has this squared cosine. At distance 2 from a sphere
    // of radius 1 it is 0.75, so cosMax is 0.866.
    const float cosSquared = 1.0f - r * r / distanceSquared;
    const float cosMax = cosSquared > 0.0f ? std::sqrt(cosSquared) : 0.0f;
    // The cosine is spread evenly between the cone's edge and its axis, which makes the solid
    // angle uniform: with cosMax 0.866, uv.x = 0 gives 0.933.
    const float cosT = (uv.x + 0.5f) * (1.0f - cosMax) + cosMax;
    const float sinT = std::sqrt(std::max(1.0f - cosT * cosT, 0.0f));
    const float phi = 2.0f * kPi * (uv.y + 0.5f);
    const Vector3 d = t1 * (std::cos(phi) * sinT) + t2 * (std::sin(phi) * sinT) + a * cosT;

    // The ray from the shading point (-v) along d meets the sphere at t.
    const float qa = Dot(d, d);
    const float qb = 2.0f * Dot(d, -v);
    const float disc = qb * qb - 4.0f * qa * qc;
    float t;
    // A direction at the cone's edge can miss the sphere by rounding, which would put a negative
    // number under the root.
    if (disc < 0.0f) {
        t = Dot(d / Length(d), v); // grazing: the point of closest approach
    } else {
        // Giving the root the sign of qb avoids subtracting nearly equal numbers. The smaller
        // solution is the near side: distance 2, radius 1 and d along the axis give qb = -4, qc =
        // 3, q = 3, solutions 3 and 1, so t = 1.
        const float q = qb >= 0.0f ? -0.5f * (qb + std::sqrt(disc)) : -0.5f * (qb - std::sqrt(disc));
        t = std::min(q / qa, qc / q);
    }
    // Subtracting v moves the hit from the shading point's frame to the sphere's centre.
    return t * d - v;
}

Point SphericalAreaImpl::GetRandomPhotonOrigin() const
{
    RandomGeneratorMersenne& generator = GetWorkerMersenne();
    const float alpha = generator.NextFloat() - 0.5f;
    const float beta = generator.NextFloat() - 0.5f;
    return {std::sin(beta) * std::cos(alpha) * diameter_, -std::cos(beta) * std::cos(alpha) * diameter_,
            -std::sin(alpha) * diameter_};
}

std::unique_ptr<PolygonMesh> SphericalAreaImpl::CreateEmitterGeometry() const
{
    return nullptr;
}

bool SphericalAreaImpl::Equals(const AreaLightImpl& other) const
{
    return diameter_ == Same<SphericalAreaImpl>(other).diameter_;
}

bool PolygonMeshAreaImpl::HasArea() const
{
    Unimplemented("HasArea", "PolygonMeshArea");
}

float PolygonMeshAreaImpl::GetArea() const
{
    Unimplemented("GetArea", "PolygonMeshArea");
}

bool PolygonMeshAreaImpl::IlluminatesPoint(const Point&) const
{
    Unimplemented("IlluminatesPoint", "PolygonMeshArea");
}

Point PolygonMeshAreaImpl::GetRandomPoint(const Vector3&, const Vector2&) const
{
    Unimplemented("GetRandomPoint", "PolygonMeshArea");
}

Point PolygonMeshAreaImpl::GetRandomPhotonOrigin() const
{
    Unimplemented("GetRandomPhotonOrigin", "PolygonMeshArea");
}

std::unique_ptr<PolygonMesh> PolygonMeshAreaImpl::CreateEmitterGeometry() const
{
    // Each call builds a new mesh from the stored message, and the caller owns it.
    return std::make_unique<PolygonMesh>(mesh_);
}

Vector3 PolygonMeshAreaImpl::GetEmissionDirection() const
{
    // front() must not be called on an empty vector. The normal is passed on as it came, without
    // being normalised.
    if (mesh_.normals.empty())
        return {};
    const Interface::Point3& n = mesh_.normals.front();
    return {n.x, n.y, n.z};
}

bool PolygonMeshAreaImpl::Equals(const AreaLightImpl& other) const
{
    return mesh_ == Same<PolygonMeshAreaImpl>(other).mesh_;
}

namespace {

// A new alternative of the variant needs its own overload here; a numeric one would otherwise
// convert to float and become a sphere.
struct ShapeMaker : boost::static_visitor<std::unique_ptr<AreaLightImpl>> {
    std::unique_ptr<AreaLightImpl> operator()(const Interface::RectangleSize& s) const
    {
        return std::make_unique<RectangularAreaImpl>(s.width, s.height, s.thirdSize);
    }
    std::unique_ptr<AreaLightImpl> operator()(const Interface::Mesh& mesh) const
    {
        return std::make_unique<PolygonMeshAreaImpl>(mesh);
    }
    std::unique_ptr<AreaLightImpl> operator()(float diameter) const
    {
        return std::make_unique<SphericalAreaImpl>(diameter);
    }
    std::unique_ptr<AreaLightImpl> operator()(const Interface::CuboidSize& s) const
    {
        return std::make_unique<RectangularCuboidAreaImpl>(s.width, s.height, s.depth);
    }
};

} // namespace

std::unique_ptr<AreaLightImpl> MakeAreaLightShape(const Interface::EmitterShape& shape)
{
    return boost::apply_visitor(ShapeMaker(), shape);
}

} // namespace Orvex
