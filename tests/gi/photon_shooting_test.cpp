// Photon shooting: the budget shared among the emitting lights, photons traced through a KIV
// floor, and the virtual lights their bounces leave.
#include "PhotonWorld.h"

#include "foundation/Ray.h"
#include "gi/VirtualLightRecord.h"
#include "lights/Light.h"
#include "lights/LightSample.h"
#include "lights/PhotonSampleAllocator.h"

#include <cmath>
#include <limits>

namespace gt {
namespace {

// A light photon sample of a fixed colour.
class SourceSample final : public LightPhotonSample {
public:
    // The base gets a null light: deposits need only the colour, and the tests compare the sample
    // by address.
    explicit SourceSample(const Colour& colour) : LightPhotonSample(nullptr), colour(colour) {}
    Colour GetColour(const SampleContext&) const override { return colour; }
    Colour colour;
};

// Emits no photon ray; counts what photon shooting asks of it.
class CountingLight final : public Light {
public:
    CountingLight(bool emits, std::uint32_t divisor) : Light(true, true), emits(emits), divisor(divisor) {}
    bool GenerateLightSamples(ILightSampleReceiver&) const override { return false; }
    std::optional<PhotonRay> GetPhotonRay() const override
    {
        // Counted before the empty answer, so a request that yields no ray still shows up. The
        // counter is mutable because the method is const.
        ++rays;
        return std::nullopt;
    }
    bool EmitsPhotons() const override { return emits; }
    // Whole-number division drops the remainder, and the divisor must not be 0. The test below
    // gives a light that does not emit a divisor of 1 for that reason.
    std::uint32_t AdjustPhotonCount(std::uint32_t requested) const override { return requested / divisor; }

    bool emits;
    std::uint32_t divisor;
    mutable std::uint32_t rays = 0;
};

TEST(PhotonShooting, TheBudgetIsSharedAmongTheEmittingLightsAsEachAdjustsIt)
{
    // The budget is divided by the number of emitting lights, rounded down, and each light then
    // adjusts its share. With divisors 1, 0 and 2, two lights emit: 10000 / 2 = 5000 each, which
    // the second halves to 2500. A budget of 2 among three lights gives each 0, so nothing is shot
    // and the call answers false.
    struct Case {
        std::uint32_t budget;
        std::vector<std::uint32_t> divisors; // 0: the light emits no photons
        std::vector<std::uint32_t> counts;   // per emitting light
        bool shot;
    };
    const Case cases[] = {
        {10000, {1, 1, 1}, {3333, 3333, 3333}, true},
        {10000, {1, 0, 2}, {5000, 2500}, true},
        {2, {1, 1, 1}, {0, 0, 0}, false},
        {10000, {0}, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CountingLight>> lights;
        // Plain pointers into the lights above, which own the objects and must live as long as the
        // list is used.
        std::vector<Light*> list;
        for (const std::uint32_t d : c.divisors) {
            lights.push_back(std::make_unique<CountingLight>(d != 0, d == 0 ? 1 : d));
            list.push_back(lights.back().get());
        }
        PhotonLightList photons = CollectPhotonLights(list);
        std::vector<VirtualLightRecord*> records;
        std::vector<Sample*> sources;
        PassThroughAllocator allocator;
        EXPECT_EQ(ShootPhotons(photons, records, c.budget, allocator, sources), c.shot) << c.budget;
        ASSERT_EQ(photons.emittingLights.size(), c.counts.size());
        ASSERT_EQ(photons.photonSlots.size(), c.counts.size());
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            // Counts are matched by position, so the emitting lights must keep their input order
            // with the others skipped: in the second case, entry 1 is the third light. The cast is
            // sound because the list was filled with counting lights only.
            const auto& light = static_cast<const CountingLight&>(*photons.emittingLights[i]);
            EXPECT_TRUE(light.emits);
            EXPECT_EQ(light.GetPhotonCount(), c.counts[i]);
            // A photon that comes back empty is not asked for again, so the requests equal the
            // share exactly.
            EXPECT_EQ(light.rays, c.counts[i]);
            // There is one slot per photon of the share, and it stays null when the photon had no
            // ray.
            EXPECT_EQ(photons.photonSlots[i], std::vector<Sample*>(c.counts[i], nullptr));
        }
        EXPECT_TRUE(records.empty());
        EXPECT_TRUE(sources.empty());
        FreePhotonLightList(photons, allocator);
        EXPECT_TRUE(photons.photonSlots.empty());
    }
}

// Calls the deposit step directly, without tracing a scene. Deposits land in the records list
// through the trace context, and the fixture owns whatever is still in that list at the end.
class PhotonDeposit : public ::testing::Test {
protected:
    ~PhotonDeposit() override
    {
        for (VirtualLightRecord* record : records)
            delete record;
    }

    // A deposit at (1, 2, 0) for a photon travelling straight down.
    void Deposit(const Normal& normal, LightPhotonSample* photon, bool asPhoton = true)
    {
        TraceContext context = MakePhotonTraceContext(records, allocator);
        PhotonRay photonRay({1, 2, 5}, {0, 0, -1}, photon, 1.0f, {}, 0, 0.0f);
        EyeRay eyeRay({1, 2, 5}, {0, 0, -1}, {});
        // The deposit learns about the arriving photon from the context's current ray, so the ray
        // must be set before the call and stay alive through it. Both rays share origin and
        // direction, which leaves their type as the only difference. The cast gives the two
        // branches a common pointer type.
        const ScopedCurrentRay current(context, asPhoton ? static_cast<Ray*>(&photonRay) : &eyeRay);
        GetPhotonDeposits().Deposit({1, 2, 0}, normal, {0.5f, 0.25f, 1.0f, 1.0f}, context);
    }

    PassThroughAllocator allocator;
    // The colour is the channel-wise inverse of the deposited one: 2 x 0.5, 4 x 0.25, 1 x 1. The
    // record's power, their product, is therefore 1 in every channel.
    SourceSample source{{2.0f, 4.0f, 1.0f, 1.0f}};
    std::vector<VirtualLightRecord*> records;
};

TEST_F(PhotonDeposit, TheNormalFacesThePhotonAndIsUnitTheLightLiftedOffTheSurface)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Normal given;
        bool kept;
        Normal expected;
    };
    // The photon travels along (0, 0, -1), and a kept normal is scaled to length 1 and turned
    // against that direction. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A normal with no
    // usable length, whether zero, NaN or infinite, leaves no record at all.
    const Case cases[] = {
        {{0, 0, 1}, true, {0, 0, 1}},
        {{0, 0, -1}, true, {0, 0, 1}},  // the back of the surface
        {{0, 0, -5}, true, {0, 0, 1}},  // any length
        {{3, 0, 4}, true, {0.6f, 0, 0.8f}},
        {{1, 0, 0}, true, {-1, 0, 0}},  // grazing turns too
        {{0, 0, 0}, false, {}},
        {{nan, 0, 1}, false, {}},
        {{0, std::numeric_limits<float>::infinity(), 0}, false, {}},
    };
    for (const Case& c : cases) {
        // The pass before may have deleted its record, so the stale pointer has to go before the
        // size is checked again.
        records.clear();
        Deposit(c.given, &source);
        ASSERT_EQ(records.size(), c.kept ? 1u : 0u) << c.given.x << " " << c.given.y << " " << c.given.z;
        if (!c.kept)
            continue;
        const VirtualLightRecord& record = *records.front();
        EXPECT_NEAR(record.GetNormal().x, c.expected.x, 1e-6f);
        EXPECT_NEAR(record.GetNormal().y, c.expected.y, 1e-6f);
        EXPECT_NEAR(record.GetNormal().z, c.expected.z, 1e-6f);
        // The light sits 0.01 along the turned normal, not the given one. For (0.6, 0, 0.8) that
        // puts x at 1.006 and z at 0.008.
        EXPECT_NEAR(record.GetPosition().x, 1.0f + 0.01f * c.expected.x, 1e-6f);
        EXPECT_NEAR(record.GetPosition().z, 0.01f * c.expected.z, 1e-6f);
        EXPECT_EQ(record.GetSource(), &source);
        EXPECT_TRUE(Near(record.GetPower(), {1.0f, 1.0f, 1.0f, 1.0f}));
        delete records.front();
    }
    records.clear();
}

TEST_F(PhotonDeposit, NothingIsLeftWithoutAPhotonSourceOrAPhotonRay)
{
    Deposit({0, 0, 1}, nullptr);
    Deposit({0, 0, 1}, &source, false);
    EXPECT_TRUE(records.empty());
}

class Shooting : public PhotonWorld {
protected:
    // The allocator is registered globally, so the destructor must unregister it after the sources
    // have been released to it. Records go first, because they point at the sources.
    Shooting() { SetPhotonSampleAllocator(allocator.get()); }
    ~Shooting() override
    {
        for (VirtualLightRecord* record : records)
            delete record;
        for (Sample* source : sources)
            source->ReleaseTo(*allocator);
        SetPhotonSampleAllocator(nullptr);
    }

    // Runs one whole shooting pass over the scene's lights. Records, sources and hits accumulate
    // over calls, so a test that shoots twice has to reset or compare them itself.
    bool Shoot(std::uint32_t budget)
    {
        PhotonLightList list = CollectPhotonLights(GetGlobalScene().GetLights());
        const bool shot = ShootPhotons(list, records, budget, *allocator, sources);
        // A filled slot means the photon hit something. The slots must be counted before the list
        // is freed, which empties them.
        for (const auto& slots : list.photonSlots)
            for (const Sample* s : slots)
                hits += s != nullptr ? 1 : 0;
        FreePhotonLightList(list, *allocator);
        return shot;
    }

    std::vector<VirtualLightRecord*> records;
    std::vector<Sample*> sources;
    int hits = 0;
};

TEST_F(Shooting, PhotonsOfALightOnEitherSideOfAFloorLeaveLightsFacingThatSide)
{
    for (const float side : {1.0f, -1.0f}) {
        Apply(I::ClearScene{});
        AddKivFloor();
        AddPointLight(30, {0.0f, 0.0f, side});
        records.clear();
        hits = 0;
        // Sources stay in the list until the fixture releases them, so the second round is judged
        // by growth: from 400 to 800.
        const std::size_t before = sources.size();
        ASSERT_TRUE(Shoot(400));
        // Every photon shot leaves a source, including those that miss the floor.
        EXPECT_EQ(sources.size() - before, 400u);
        // A 4 x 4 floor seen from height 1 takes 3.71 of the 4 pi steradians: 118 photons.
        EXPECT_GT(hits, 80) << side;
        EXPECT_LT(hits, 160);
        // A white diffuse floor keeps every photon that reaches it, as one light each.
        EXPECT_EQ(records.size(), static_cast<std::size_t>(hits));
        for (const VirtualLightRecord* record : records) {
            EXPECT_FLOAT_EQ(record->GetNormal().z, side);
            EXPECT_NEAR(record->GetPosition().z, 0.01f * side, 1e-6f);
            EXPECT_LE(std::fabs(record->GetPosition().x), 2.0f);
            const auto* const source = dynamic_cast<const LightPhotonSample*>(record->GetSource());
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source->GetLight(), dynamic_cast<Light*>(Node(30)));
        }
        // Deleted here because the next round clears the list. If an assertion above returns
        // early, the records are still listed and the destructor deletes them.
        for (VirtualLightRecord* record : records)
            delete record;
    }
    records.clear();
}

} // namespace
} // namespace gt
