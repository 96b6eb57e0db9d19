// A portal's photons come from outside the scene, pass their own opening and light the room.
#include "PhotonWorld.h"

#include "gi/VirtualLightRecord.h"
#include "lights/LightSample.h"
#include "lights/PhotonSampleAllocator.h"

#include <cmath>

namespace gt {
namespace {

class PortalPhotons : public PhotonWorld {
protected:
    PortalPhotons() { SetPhotonSampleAllocator(allocator.get()); }
    ~PortalPhotons() override
    {
        for (VirtualLightRecord* record : records)
            delete record;
        for (Sample* source : sources)
            source->ReleaseTo(*allocator);
        SetPhotonSampleAllocator(nullptr);
    }

    std::vector<VirtualLightRecord*> records;
    std::vector<Sample*> sources;
};

TEST_F(PortalPhotons, PassTheirOpeningAndLightTheFloorBelow)
{
    AddKivFloor();
    I::SkyLight sky;
    sky.address = 40;
    sky.sky.skyScale = 1.0f;
    sky.sky.skyKind = 1;
    sky.sky.skyColour = C(1, 1, 1);
    Apply(sky);
    Parent(0, 40);
    // A 2 x 2 window at height 3, looking down into the room.
    I::PortalLight portal;
    portal.address = 41;
    portal.shape.value = I::RectangleSize{2.0f, 2.0f, 0.0f};
    portal.shape.samples = 8;
    Apply(portal);
    I::SetTransform transform;
    transform.address = 41;
    transform.transform.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 3}}};
    Apply(transform);
    Parent(0, 41);
    GetGlobalScene().Update();
    for (Intersectable* object : GetGlobalScene().GetIntersectables())
        object->Prepare();

    PhotonLightList list = CollectPhotonLights(GetGlobalScene().GetLights());
    ASSERT_TRUE(ShootPhotons(list, records, 800, *allocator, sources));
    FreePhotonLightList(list, *allocator);
    int fromPortal = 0;
    for (const VirtualLightRecord* record : records) {
        const auto* const source = dynamic_cast<const LightPhotonSample*>(record->GetSource());
        ASSERT_NE(source, nullptr);
        if (source->GetLight() != dynamic_cast<Light*>(Node(41)))
            continue;
        ++fromPortal;
        EXPECT_NEAR(record->GetPosition().z, 0.01f, 1e-5f);
        EXPECT_EQ(record->GetNormal().z, 1.0f);
        EXPECT_GT(record->GetPower().r, 0.0f);
    }
    // Of 400 photons leaving a 2 x 2 window cosine-weighted, about a third reach the 4 x 4
    // floor 3 below.
    EXPECT_GT(fromPortal, 80);
    EXPECT_LT(fromPortal, 200);
}

} // namespace
} // namespace gt
