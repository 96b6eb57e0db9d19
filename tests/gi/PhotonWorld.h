#pragma once
// A material world for photon tests: a KIV floor quad at z = 0 facing +z, point lights placed
// by message, and the photon deposits installed for the fixture's life.
#include "materials/MaterialWorld.h"

#include "gi/PhotonShooting.h"
#include "interface/commands/LightMessages.h"

namespace gt {

using namespace mt;

class PhotonWorld : public MaterialWorld {
protected:
    static constexpr std::int32_t kFloor = 10;
    static constexpr std::int32_t kFloorMaterial = 100;

    PhotonWorld() { SetVirtualLightDeposits(&GetPhotonDeposits()); }
    ~PhotonWorld() override { SetVirtualLightDeposits(nullptr); }

    // A double-sided floor of half width `half`, white diffuse KIV.
    void AddKivFloor(float half = 2.0f)
    {
        I::Materials::Kiv kiv;
        kiv.address = kFloorMaterial;
        kiv.colour = C(1, 1, 1);
        Apply(kiv);
        AddMesh(kFloor, Quad(half, 0.0f), kFloorMaterial);
        Apply(At<I::SetDoubleSided, bool>(kFloor, true));
    }

    I::PointLight PointLightMessage(std::int32_t address, float red) const
    {
        I::PointLight light;
        light.address = address;
        light.colour = C(red, 1, 1);
        return light;
    }

    void AddPointLight(std::int32_t address, const Point& at, float red = 1.0f)
    {
        Apply(PointLightMessage(address, red));
        I::SetTransform transform;
        transform.address = address;
        transform.transform.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {at.x, at.y, at.z}}};
        Apply(transform);
        Parent(0, address);
        GetGlobalScene().Update();
    }
};

} // namespace gt
