#pragma once

#include "foundation/Vector.h"
#include "interface/commands/GeometryMessages.h"
#include "scene/SceneNode.h"

#include <cstdint>

namespace Orvex {

class PrimaryEyeRay;

// A viewpoint. The active camera turns normalised image positions into primary eye rays.
class Camera : public SceneNode {
public:
    enum Mode : std::int32_t { Perspective = 0, Parallel = 1 };

    // Takes every value but the clip distances; up and direction are normalised, and
    // std::invalid_argument refuses a message where either cannot be.
    explicit Camera(const Interface::Camera& message);
    // Offsets 0, scale 1, depth range 0 to FLT_MAX.
    Camera(const Point& position, const Vector3& up, const Vector3& direction, float imagePlaneUnit,
           float imagePlaneWidth, float imagePlaneHeight, float imagePlaneDepth, std::int32_t mode);
    ~Camera() override;

    SceneChangeInvalidation Detach(NodeTable& nodeTable) override;
    // Another camera hands over its values (they are exchanged); a node of another class
    // takes this camera's place everywhere.
    SceneChangeInvalidation UpdateFromMessage(SceneNode& incoming) override;

    // World position, up, direction and right from the node's world transform.
    void UpdateDerived();

    // (x, y) is the normalised image position; the ray's framebuffer sample is left to the
    // caller. Every mode but Parallel projects in perspective.
    void GeneratePrimaryRay(PrimaryEyeRay& ray, float x, float y) const;

    bool IsPerspective() const { return values_.mode == Perspective; }
    // Every value a message carries is equal.
    bool operator==(const Camera& other) const;
    // 1 at depth near to 0 at depth far, clamped, for a camera-space depth.
    float GetDepthWeight(float depth) const;
    float GetDepthWeightOfPoint(const Point& worldPoint) const;
    // (x, y) on the image in normalised units and the depth in the depth range.
    Vector3 Project(const Point& worldPoint) const;

    const Point& GetWorldPosition() const { return worldPosition_; }
    const Vector3& GetWorldRight() const { return worldRight_; }
    const Vector3& GetWorldUp() const { return worldUp_; }
    const Vector3& GetWorldDirection() const { return worldDirection_; }

protected:
    SceneChangeInvalidation NodeTransformChanged() override;

private:
    // The values shared by every constructor; the world fields are derived afterwards.
    struct Values {
        Point position;
        Vector3 up;
        Vector3 direction;
        float imagePlaneUnit = 1.0f;
        float imagePlaneWidth = 1.3333334f;
        float imagePlaneHeight = 1.0f;
        float imagePlaneDepth = 1.0f;
        float xOffset = 0.0f;
        float yOffset = 0.0f;
        float scale = 1.0f;
        std::int32_t mode = Perspective;
        float depthNear = 0.0f;
        float depthFar = 3.4028235e38f;
    };
    explicit Camera(const Values& values);

    bool IsActive() const;

    Values values_;
    Point worldPosition_;
    Vector3 worldRight_;
    Vector3 worldUp_;
    Vector3 worldDirection_;
};

} // namespace Orvex
