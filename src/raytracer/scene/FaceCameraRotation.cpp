#include "scene/Camera.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneNode.h"

namespace Orvex {

TransformPair FaceCameraRotation()
{
    // Without a horizontal direction to turn to (no active camera, a zero right vector, or a
    // right vector straight up) the node keeps its orientation.
    const Camera* const camera = GetActiveCamera();
    if (camera == nullptr)
        return TransformPair::Identity();
    const Vector3 r = camera->GetWorldRight();
    const Vector3& d = camera->GetWorldDirection();
    const Vector3 z(0.0f, 0.0f, 1.0f);
    if (IsZero(r))
        return TransformPair::Identity();
    const Vector3 n = Normalise(r);
    const Vector3 zCrossN = Cross(z, n);
    if (IsZero(zCrossN))
        return TransformPair::Identity();
    Vector3 v = Normalise(zCrossN);
    if (!(Dot(v, d) > 0.0f))
        v.Negate();
    const Vector3 w = Normalise(Cross(v, z));

    return {{w.x, w.y, w.z, v.x, v.y, v.z, z.x, z.y, z.z, 0, 0, 0},
            {w.x, v.x, z.x, w.y, v.y, z.y, w.z, v.z, z.z, 0, 0, 0}};
}

} // namespace Orvex
