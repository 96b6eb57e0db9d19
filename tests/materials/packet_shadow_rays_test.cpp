// The shadow rays of a camera packet's four hits go through the scene together once all four
// are shaded, and leave the same shadows as rays traced one at a time.
#include "MaterialWorld.h"

#include "foundation/PacketShadowRays.h"
#include "foundation/RayPacket4.h"
#include "materials/MatteMaterial.h"

#include <array>
#include <vector>

namespace mt {
namespace {

// Counts the scene queries, single rays and packets apart.
class CountingServices final : public SceneTraceServices {
public:
    bool Intersect(Ray& ray) override
    {
        ++singles;
        return SceneTraceServices::Intersect(ray);
    }
    unsigned IntersectPacket(RayPacket4& packet) override
    {
        ++packets;
        return SceneTraceServices::IntersectPacket(packet);
    }

    int singles = 0;
    int packets = 0;
};

MeshSpec Rectangle(float x0, float x1, float y0, float y1, float z)
{
    return {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, {{0, 1, 2}, {0, 2, 3}}, {}};
}

// Ground and a low occluder of one matte each, a point light at (0, 0, 2) and, beyond it from
// the ground's right half, a high square that must cast no shadow there.
class PacketShadows : public MaterialWorld {
protected:
    PacketShadows()
    {
        SetTraceServices(&services);
        AddMatte(100, C(0.8f, 0.8f, 0.8f));
        AddMatte(101, C(0.4f, 0.5f, 0.6f));
        AddMesh(10, Quad(10, 0), 100u);
        AddMesh(11, Rectangle(-3, -1, -1, 1, 1), 101u);
        AddMesh(12, Rectangle(-3, -1, -1, 1, 3), 101u);
        I::PointLight light;
        light.address = 30;
        light.colour = C(1, 1, 1);
        Apply(light);
        I::SetTransform transform;
        transform.address = 30;
        transform.transform.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}}};
        Apply(transform);
        Parent(0, 30);
        GetGlobalScene().Update();
    }

    // Each eye ray's light samples' shadows (empty: no lit point) and its colour.
    struct Result {
        std::vector<bool> blocked;
        Colour colour;
    };

    Result Read(Sample* sample) const
    {
        Result result{{}, {}};
        if (sample == nullptr)
            return result;
        result.colour = ColourOf(*sample);
        if (const auto* const matte = dynamic_cast<const MatteMaterialSample*>(sample)) {
            SampleContext root;
            matte->ForEachLightSample(root, [&](const Light::SampleBase& light, const SampleContext&) {
                result.blocked.push_back(light.IsBlocked());
            });
        }
        return result;
    }

    std::array<EyeRay, 4> EyeRays() const
    {
        const Vector3 down{0, 0, -1};
        return {EyeRay({-4, -0.5f, 2.5f}, down, {}),     // ground in the occluder's shadow
                EyeRay({-2, -0.5f, 2.5f}, down, {}),     // the occluder itself, lit
                EyeRay({4, -0.5f, 2.5f}, down, {}),      // ground whose ray passes the light first
                EyeRay({0, -0.5f, 2.5f}, {1, 0, 0}, {})}; // nothing
    }

    // The eye rays one at a time.
    std::array<Result, 4> Alone()
    {
        std::array<Result, 4> results;
        std::array<EyeRay, 4> rays = EyeRays();
        for (std::size_t i = 0; i < rays.size(); ++i) {
            Sample* const sample = Shoot(rays[i]);
            results[i] = Read(sample);
            Release(sample);
        }
        return results;
    }

    // The eye rays as one packet, counting the scene queries it makes.
    std::array<Result, 4> Together()
    {
        std::array<EyeRay, 4> rays = EyeRays();
        std::array<Sample*, 4> samples{};
        for (std::size_t i = 0; i < rays.size(); ++i)
            rays[i].SetOwner(nullptr, &samples[i]);
        SetTraceServices(&counting);
        RayPacket4 packet(&rays[0], &rays[1], &rays[2], &rays[3], true);
        context.TracePacket(packet);
        SetTraceServices(&services);
        std::array<Result, 4> results;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            results[i] = Read(samples[i]);
            Release(samples[i]);
        }
        EXPECT_TRUE(context.samples.empty());
        EXPECT_EQ(context.currentRay, nullptr);
        EXPECT_FALSE(context.TakesPacketShadowRays());
        return results;
    }

    void ExpectSame(const std::array<Result, 4>& together, const std::array<Result, 4>& alone) const
    {
        for (std::size_t i = 0; i < together.size(); ++i) {
            EXPECT_EQ(together[i].blocked, alone[i].blocked) << i;
            // The packet's camera hits may round differently from single rays'.
            EXPECT_TRUE(Near(together[i].colour, alone[i].colour, 1e-6f)) << i;
        }
    }

    // Installed for the packet only; the fixture's services answer everything else.
    CountingServices counting;
};

TEST_F(PacketShadows, FourHitsShadowsGoTogetherAndMatchOneAtATime)
{
    const std::array<Result, 4> alone = Alone();
    EXPECT_EQ(alone[0].blocked, std::vector<bool>{true});
    EXPECT_EQ(alone[1].blocked, std::vector<bool>{false});
    EXPECT_EQ(alone[2].blocked, std::vector<bool>{false});
    EXPECT_TRUE(alone[3].blocked.empty());

    ExpectSame(Together(), alone);
    // The camera packet, then the two shadow rays towards +x as one packet; the one towards -x
    // alone.
    EXPECT_EQ(counting.packets, 2);
    EXPECT_EQ(counting.singles, 1);
}

TEST_F(PacketShadows, ShadowsThroughAHalfTransparentOccluderAndBehindItMatchOneAtATime)
{
    // The occluder's lit point leaves its ray to the packet; the ground seen through it traces
    // its own at once, under its own sample stack. The shaded ground ray passes the occluder.
    SetOpacity(11, 0.5f);
    const std::array<Result, 4> alone = Alone();
    EXPECT_EQ(alone[0].blocked, std::vector<bool>{false});
    ExpectSame(Together(), alone);
    EXPECT_EQ(counting.packets, 2);
}

TEST_F(PacketShadows, AMatteTracesNoShadowItsColourCannotRead)
{
    // The high square, seen from above with the light below it. Lit from the front, its
    // lighting normal faces away from the light; lit from behind, it is lit through its back,
    // and the shadow ray passes the square to tell.
    struct Case {
        const char* name;
        std::int32_t facingMode;
        Point origin;
        int queries;
        bool lit;
    };
    const Case cases[] = {
        {"square lit from the front", 2, {-2, -0.5f, 4}, 0, false},
        {"square lit from behind", 1, {-2, -0.5f, 4}, 1, true},
        {"ground", 2, {4, -0.5f, 2.5f}, 1, true},
    };
    for (const Case& c : cases) {
        context.facingMode = c.facingMode;
        EyeRay ray(c.origin, {0, 0, -1}, {});
        counting.singles = counting.packets = 0;
        SetTraceServices(&counting);
        Sample* const sample = Shoot(ray);
        SetTraceServices(&services);
        const Result result = Read(sample);
        Release(sample);
        // The eye ray is the first query.
        EXPECT_EQ(counting.singles + counting.packets - 1, c.queries) << c.name;
        EXPECT_EQ(result.blocked, std::vector<bool>{false}) << c.name;
        EXPECT_EQ(result.colour.r > 0.0f, c.lit) << c.name;
    }
}

TEST(PacketShadowRayGroups, OctantByOctantFourAtATimeInQueueOrder)
{
    PacketShadowRays queue;
    const Vector3 directions[] = {{1, 1, 1}, {-1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {-1, 2, 1}};
    for (const Vector3& d : directions)
        queue.Add(ShadowRay({}, d, RayHit{}), {nullptr, nullptr, {nullptr, nullptr, 0, nullptr, 1.0f, 2}});
    std::vector<std::vector<float>> groups;
    queue.ForEachGroup([&](PendingShadowRay* const (&group)[4], int count) {
        std::vector<float> ys;
        for (int i = 0; i < 4; ++i)
            ys.push_back(group[i]->ray.direction.y * (i < count ? 1.0f : -1.0f));
        groups.push_back(ys);
    });
    // A short group is filled up with its last ray (negated here to show it).
    EXPECT_EQ(groups, (std::vector<std::vector<float>>{{1, 2, 3, 4}, {5, -5, -5, -5}, {1, 2, -2, -2}}));
}

} // namespace
} // namespace mt
