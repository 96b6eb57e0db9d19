#pragma once
// Emitter shapes of area lights, in the light's local space (origin at the shape's centre):
// rectangle, box, sphere and polygon mesh. Read-only once built; random numbers come from the
// calling worker's generator, so any number of workers sample one shape at once.
#include "foundation/Vector.h"
#include "geometry/PolygonMesh.h"
#include "interface/commands/LightBlocks.h"
#include "lights/WeightedDistributionSet.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {

class AreaLightImpl {
public:
    virtual ~AreaLightImpl() = default;
    virtual bool HasArea() const = 0;
    virtual float GetArea() const = 0;
    // Whether the shape can light the local point at all.
    virtual bool IlluminatesPoint(const Point& p) const = 0;
    // The point of the shape for the sample (u, v), each in [-0.5, 0.5); toCentre runs from
    // the shading point to the shape's centre.
    virtual Point GetRandomPoint(const Vector3& toCentre, const Vector2& uv) const = 0;
    virtual Point GetRandomPhotonOrigin() const = 0;
    // The visible geometry that stands for the shape, or none.
    virtual std::unique_ptr<PolygonMesh> CreateEmitterGeometry() const = 0;
    virtual Vector3 GetEmissionDirection() const = 0;
    // Called with a shape of the same class only.
    virtual bool Equals(const AreaLightImpl& other) const = 0;
};

// Of the same class and equal.
bool SameAreaShape(const AreaLightImpl& a, const AreaLightImpl& b);

class RectangularAreaImpl final : public AreaLightImpl {
public:
    // z is carried, not sampled.
    RectangularAreaImpl(float x, float y, float z) : x_(x), y_(y), z_(z) {}

    bool HasArea() const override { return x_ * x_ + y_ * y_ + z_ * z_ > 0.0f; }
    float GetArea() const override { return x_ * y_; }
    // The rectangle shines downwards, along local -z.
    bool IlluminatesPoint(const Point& p) const override { return p.z <= 0.0f; }
    Point GetRandomPoint(const Vector3&, const Vector2& uv) const override { return {uv.x * x_, uv.y * y_, 0.0f}; }
    Point GetRandomPhotonOrigin() const override;
    std::unique_ptr<PolygonMesh> CreateEmitterGeometry() const override;
    Vector3 GetEmissionDirection() const override { return {0.0f, 0.0f, -1.0f}; }
    bool Equals(const AreaLightImpl& other) const override;

private:
    float x_, y_, z_;
};

struct CuboidFace {
    float width;
    float height;
    float offset; // along the normal axis
    float area;
    std::int32_t uAxis;
    std::int32_t vAxis;
    std::int32_t normalAxis;
};

class RectangularCuboidAreaImpl final : public AreaLightImpl {
public:
    RectangularCuboidAreaImpl(float x, float y, float z);

    bool HasArea() const override { return x_ * x_ + y_ * y_ + z_ * z_ > 0.0f; }
    float GetArea() const override { return faceDistribution_.GetTotal(); }
    bool IlluminatesPoint(const Point&) const override { return true; }
    // A face by area, then the sample on it.
    Point GetRandomPoint(const Vector3&, const Vector2& uv) const override;
    Point GetRandomPhotonOrigin() const override;
    std::unique_ptr<PolygonMesh> CreateEmitterGeometry() const override;
    Vector3 GetEmissionDirection() const override { return {0.0f, 0.0f, -1.0f}; }
    bool Equals(const AreaLightImpl& other) const override;

    const std::vector<CuboidFace>& GetFaces() const { return faces_; }
    const WeightedDistributionSet<CuboidFace>& GetFaceDistribution() const { return faceDistribution_; }

private:
    float x_, y_, z_;
    std::vector<CuboidFace> faces_;
    WeightedDistributionSet<CuboidFace> faceDistribution_;
};

class SphericalAreaImpl final : public AreaLightImpl {
public:
    explicit SphericalAreaImpl(float diameter) : diameter_(diameter) {}

    bool HasArea() const override { return diameter_ > 0.0f; }
    float GetArea() const override;
    // Points inside the sphere, or on it within 1e-5 of r², are not lit.
    bool IlluminatesPoint(const Point& p) const override;
    // Uniform in the solid angle the sphere fills as seen from the shading point; a uniform
    // point of the whole sphere for a point inside.
    Point GetRandomPoint(const Vector3& toCentre, const Vector2& uv) const override;
    Point GetRandomPhotonOrigin() const override;
    std::unique_ptr<PolygonMesh> CreateEmitterGeometry() const override;
    Vector3 GetEmissionDirection() const override { return {0.0f, 0.0f, -1.0f}; }
    bool Equals(const AreaLightImpl& other) const override;

private:
    float diameter_;
};

// Serves only as geometry (a portal's opening): it cannot be sampled as an emitter.
class PolygonMeshAreaImpl final : public AreaLightImpl {
public:
    explicit PolygonMeshAreaImpl(const Interface::Mesh& mesh) : mesh_(mesh) {}

    bool HasArea() const override;
    float GetArea() const override;
    bool IlluminatesPoint(const Point& p) const override;
    Point GetRandomPoint(const Vector3& toCentre, const Vector2& uv) const override;
    Point GetRandomPhotonOrigin() const override;
    std::unique_ptr<PolygonMesh> CreateEmitterGeometry() const override;
    // The mesh's first normal, or zero without normals.
    Vector3 GetEmissionDirection() const override;
    bool Equals(const AreaLightImpl& other) const override;

private:
    Interface::Mesh mesh_;
};

// The shape a light message's variant describes.
std::unique_ptr<AreaLightImpl> MakeAreaLightShape(const Interface::EmitterShape& shape);

} // namespace Orvex
