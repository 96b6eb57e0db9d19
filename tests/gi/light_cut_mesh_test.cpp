// Light cuts in a meshed room: virtual lights on the walls, shading points on the floor, shadow
// rays through the scene's KD-tree and, in some scenes, a solid block standing on the floor.
// Every cut is held against the sum over every virtual light with its own shadow ray.
#include "GITestDoubles.h"
#include "foundation/WorkerGenerators.h"
#include "gi/LightCutConstructor.h"
#include "gi/VirtualLightsTree.h"
#include "lights/LightDoubles.h"
#include "materials/MaterialWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;
using Orvex::LightCutPrivate::CutEntries;
using Orvex::LightCutPrivate::LightCutConstructorHelper;

constexpr float kHalf = 4.0f; // the room spans [-4, 4] x [-4, 4] x [0, 3]
constexpr float kHeight = 3.0f;
constexpr float kNoClamp = 1e30f;     // above every weight: no re-scaling, no clamp
constexpr float kLift = 1e-5f * 10.0f; // how far above the point a virtual light's shadow ray starts
constexpr std::uint32_t kUnlimited = 100000;
const Normal kUp{0.0f, 0.0f, 1.0f};

// k x k quads over corner + [0, 1] a + [0, 1] b.
void AddGrid(mt::MeshSpec& mesh, const Point& corner, const Vector3& a, const Vector3& b, int k)
{
    const auto first = static_cast<std::uint32_t>(mesh.points.size());
    const float step = 1.0f / static_cast<float>(k);
    for (int i = 0; i <= k; ++i)
        for (int j = 0; j <= k; ++j)
            mesh.points.push_back(corner + a * (step * static_cast<float>(i)) + b * (step * static_cast<float>(j)));
    const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(i * (k + 1) + j); };
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
}

// The six faces of the box [lo, hi], each a k x k grid.
mt::MeshSpec Box(const Point& lo, const Point& hi, int k)
{
    mt::MeshSpec mesh;
    const Vector3 x{hi.x - lo.x, 0.0f, 0.0f};
    const Vector3 y{0.0f, hi.y - lo.y, 0.0f};
    const Vector3 z{0.0f, 0.0f, hi.z - lo.z};
    AddGrid(mesh, lo, x, y, k);
    AddGrid(mesh, lo + z, x, y, k);
    AddGrid(mesh, lo, x, z, k);
    AddGrid(mesh, lo + y, x, z, k);
    AddGrid(mesh, lo, y, z, k);
    AddGrid(mesh, lo + x, y, z, k);
    return mesh;
}

// A virtual light on a wall (0: x = -4, 1: x = 4, 2: y = -4, 3: y = 4), lifted off it along
// its inward normal as photon deposits are.
std::pair<Point, Normal> OnWall(int wall, float along, float z)
{
    const float side = (wall % 2 == 0) ? -kHalf : kHalf;
    const Normal n = wall < 2 ? Normal{-side / kHalf, 0.0f, 0.0f} : Normal{0.0f, -side / kHalf, 0.0f};
    const Point p = wall < 2 ? Point{side, along, z} : Point{along, side, z};
    return {p + n * 0.01f, n};
}

class RoomCut : public mt::MaterialWorld {
protected:
    ~RoomCut() override { ReleaseCut(); }

    // The room of 432 triangles, with the block [-1, 1]² x [0, 1.2] when asked, and before it a
    // half-transparent panel across x = -2.1.
    void BuildRoom(bool block, bool panel = false)
    {
        AddMatte(100, mt::C(0.7f, 0.7f, 0.7f));
        AddMesh(10, Box({-kHalf, -kHalf, 0.0f}, {kHalf, kHalf, kHeight}, 6), 100u);
        if (block)
            AddMesh(11, Box({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 1.2f}, 1), 100u);
        if (panel) {
            AddMesh(12, Box({-2.2f, -3.0f, 0.0f}, {-2.0f, 3.0f, 2.5f}, 1), 100u);
            SetOpacity(12, 0.5f);
        }
        for (const std::int32_t mesh : {10, 11, 12})
            if (Node(mesh) != nullptr)
                Apply(mt::At<I::SetDoubleSided, bool>(mesh, true));
        Scene& scene = GetGlobalScene();
        scene.Update();
        for (Intersectable* object : scene.GetIntersectables())
            object->Prepare();
        scene.BuildKDTree();
        // Clearing the scene raised the render's cancel flag, which a render start lowers.
        SetSkipWait(false);
    }

    // count virtual lights of random colours spread over the four walls, clustered.
    void BuildLights(int count, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> along(-kHalf + 0.1f, kHalf - 0.1f);
        std::uniform_real_distribution<float> height(0.2f, kHeight - 0.2f);
        std::uniform_real_distribution<float> colour(0.1f, 1.0f);
        for (int i = 0; i < count; ++i) {
            const auto [p, n] = OnWall(i % 4, along(random), height(random));
            lights.Add(p, n, {colour(random), colour(random), colour(random), 1.0f});
        }
        BuildTree(seed);
    }

    void BuildTree(unsigned seed)
    {
        GetWorkerMersenne().Seed(seed);
        tree.Build(Length(Point{2 * kHalf, 2 * kHalf, kHeight}));
    }

    void ReleaseCut()
    {
        for (GILight::Sample* entry : cut)
            ReleaseCutEntry(entry, *allocator);
        cut.clear();
    }

    std::optional<float> Cut(const Point& p, std::uint32_t limit, std::optional<float> clamp, bool reduced = false,
                             float direct = 0.0f)
    {
        ReleaseCut();
        lit.position = p;
        LightCutConstructorHelper helper(p, kUp, direct, lit, tree.GetRoot(), limit, clamp);
        return helper.Select(cut, context, reduced);
    }

    float CutTotal() const
    {
        float sum = 0.0f;
        for (const GILight::Sample* entry : cut)
            sum += entry->GetMeanIntensity() * entry->GetScale();
        return sum;
    }

    // Every virtual light with its own shadow ray, in double precision.
    double BruteForce(const Point& p) const
    {
        const Point origin = p + kUp * kLift;
        double sum = 0.0;
        for (const VirtualLightRecord* record : lights.list.records) {
            const Vector3 d = record->GetPosition() - origin;
            if (!(Dot(kUp, d) > 0.0f && Dot(record->GetNormal(), d) < 0.0f))
                continue;
            const float distance = Length(d);
            const Vector3 u = d / distance;
            ShadowRay ray(origin, u, distance, RayHit{});
            if (GetGlobalScene().Intersect(ray))
                continue;
            const double g = static_cast<double>(Dot(kUp, u)) * -Dot(record->GetNormal(), u) / (distance * distance);
            sum += g * Intensity(record->GetPower());
        }
        return sum;
    }

    // What the cut can be off by: the error estimates of its final nodes that stand for more
    // than one light, being those with an entry and the largest subtrees that no entry
    // reaches (their representatives were occluded or faced away). A lone light of the cut is
    // exact, and one without an entry contributes nothing either way.
    double SummedBounds(const Point& p) const
    {
        std::set<const VirtualLightsTreeNode*> withEntry;
        for (const GILight::Sample* entry : cut)
            withEntry.insert(entry->GetNode());
        // (reached by an entry, bound)
        const auto walk = [&](const auto& self, const VirtualLightsTreeNode& node) -> std::pair<bool, double> {
            const double own = node.IsLeaf() ? 0.0 : std::max(0.0f, node.ErrorEstimate(p));
            if (withEntry.contains(&node))
                return {true, own};
            if (node.IsLeaf())
                return {false, 0.0};
            const auto [leftReached, leftBound] = self(self, *node.left);
            const auto [rightReached, rightBound] = self(self, *node.right);
            if (!leftReached && !rightReached)
                return {false, own};
            return {true, leftBound + rightBound};
        };
        return walk(walk, *tree.GetRoot()).second;
    }

    test::RecordSet lights;
    VirtualLightsTree tree{&lights.list.records};
    test::FakeLitSample lit;
    CutEntries cut;
};

struct PointCase {
    Point p;
    const char* where;
};

// Open floor, beside the block, near a wall, in a corner; with the block, (0, 0) lies under it.
const PointCase kFloor[] = {
    {{0.0f, 0.0f, 0.0f}, "centre"},
    {{1.05f, 0.2f, 0.0f}, "beside the block"},
    {{-3.6f, 0.5f, 0.0f}, "near a wall"},
    {{3.3f, -3.4f, 0.0f}, "in a corner"},
};

class RoomScenes : public RoomCut, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(WithAndWithoutBlock, RoomScenes, ::testing::Bool());

TEST_P(RoomScenes, CutStaysWithinTheSummedBoundsOfItsNodes)
{
    const bool block = GetParam();
    BuildRoom(block);
    BuildLights(320, 11);
    struct Setting {
        std::uint32_t limit;
        float directShare; // the direct estimate as a share of the brute-force sum
    };
    for (const PointCase& point : kFloor) {
        if (block && point.p.x == 0.0f)
            continue; // inside the block: nothing to see
        const double brute = BruteForce(point.p);
        ASSERT_GT(brute, 0.0) << point.where;
        std::size_t plainSize = 0;
        for (const Setting setting : {Setting{kUnlimited, 0.0f}, Setting{kUnlimited, 3.0f}, Setting{20, 0.0f}}) {
            const float direct = setting.directShare * static_cast<float>(brute);
            EXPECT_FALSE(Cut(point.p, setting.limit, kNoClamp, false, direct).has_value());
            const double total = CutTotal();
            SCOPED_TRACE(::testing::Message() << point.where << ", limit " << setting.limit << ", direct " << direct
                                              << ", cut of " << cut.size() << ", cut " << total << ", brute "
                                              << brute);
            // The float sums and the shadow rays' lift above the point leave a little more.
            EXPECT_LE(std::fabs(total - brute), SummedBounds(point.p) + 1e-3 * brute);
            EXPECT_LE(cut.size(), static_cast<std::size_t>(setting.limit) + 1);
            if (setting.limit != kUnlimited)
                continue;
            // Unstopped refinement left no inner node above 2 % of what the point gathers. A
            // node became final against the running estimate, which later splits still move.
            for (const GILight::Sample* entry : cut) {
                if (!entry->GetNode()->IsLeaf()) {
                    EXPECT_LE(entry->GetNode()->ErrorEstimate(point.p), 0.02 * 1.05 * (total + direct))
                        << entry->GetLightCount() << " lights";
                }
            }
            if (direct == 0.0f) {
                EXPECT_NEAR(total, brute, 0.03 * brute);
                plainSize = cut.size();
            } else {
                // Light gathered directly leaves less to refine.
                EXPECT_LT(cut.size(), plainSize * 3 / 4);
            }
        }
    }
}

// The bound of a cluster's cosines holds for every light in it, and is the cosine itself for a
// single light; the walls give clusters whose cones lean every way around the vertical.
TEST_F(RoomCut, ErrorBoundHoldsForEveryLightOfItsCluster)
{
    BuildRoom(false);
    BuildLights(320, 11);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(-kHalf + 0.1f, kHalf - 0.1f);
    std::uniform_real_distribution<float> up(0.0f, kHeight - 0.1f);
    for (int k = 0; k < 20; ++k) {
        const Point p{across(random), across(random), up(random)};
        // The largest cosine of the node's lights towards p.
        const auto walk = [&](const auto& self, const VirtualLightsTreeNode& node) -> float {
            const float bound = node.ErrorBound(p);
            if (node.IsLeaf()) {
                const VirtualLightRecord& record = node.light.GetRecord();
                const float cosine = Dot(record.GetNormal(), Normalise(p - record.GetPosition()));
                EXPECT_NEAR(bound, cosine, 1e-5f);
                return cosine;
            }
            const float most = std::max(self(self, *node.left), self(self, *node.right));
            EXPECT_GE(bound, most - 1e-5f) << node.lightCount << " lights";
            return most;
        };
        walk(walk, *tree.GetRoot());
    }
}

// Shadow rays that cross the panel leave samples on it, whether the block then stops them or not;
// entries the cut drops and entries it keeps give them all back.
TEST_F(RoomCut, EveryShadowSampleGoesBackWithItsEntry)
{
    BuildRoom(true, true);
    BuildLights(320, 11);
    test::RecordingAllocator recording;
    context.PushAllocator(&recording);
    Cut({-3.0f, 0.3f, 0.0f}, kUnlimited, kNoClamp);
    const auto crossed = std::count_if(cut.begin(), cut.end(), [](const GILight::Sample* e) {
        return e->GetShadowSample() != nullptr;
    });
    for (GILight::Sample* entry : cut)
        ReleaseCutEntry(entry, recording);
    cut.clear();
    context.PopAllocator();
    EXPECT_GT(crossed, 0);
    EXPECT_GT(recording.freed.size(), 0u);
    EXPECT_TRUE(recording.live.empty()) << recording.live.size() << " samples never given back";
}

TEST_F(RoomCut, OccludedRootRepresentativeUnderTheLimits)
{
    BuildRoom(true);
    BuildLights(320, 11);
    const Point beside{1.05f, 0.2f, 0.0f};
    // A seed whose root representative the block hides from the point.
    unsigned seed = 1;
    for (; seed < 200; ++seed) {
        GetWorkerMersenne().Seed(seed);
        Cut(beside, 0, kNoClamp);
        if (cut.empty())
            break;
    }
    ASSERT_LT(seed, 200u);
    // Limit 1: with no entry yet, the root is split; one split may leave both children.
    GetWorkerMersenne().Seed(seed);
    Cut(beside, 1, kNoClamp);
    EXPECT_LE(cut.size(), 2u);
    for (const GILight::Sample* entry : cut)
        EXPECT_NE(entry->GetNode(), tree.GetRoot());

    // Inside the block every shadow ray is blocked: the cut stays empty whatever the limit,
    // and the split budget still ends the refinement.
    for (const std::uint32_t limit : {0u, 1u, 5u, kUnlimited}) {
        EXPECT_FALSE(Cut({0.0f, 0.0f, 0.0f}, limit, kNoClamp).has_value());
        EXPECT_TRUE(cut.empty()) << limit;
    }
    // Elsewhere a cut never holds more than one entry above its limit.
    for (const std::uint32_t limit : {2u, 5u, 40u})
        for (const PointCase& point : kFloor) {
            Cut(point.p, limit, kNoClamp);
            EXPECT_LE(cut.size(), limit + 1) << point.where;
        }
}

TEST_F(RoomCut, LeafRootIsTheLightOrNothing)
{
    BuildRoom(true);
    const Point beside{1.5f, 0.0f, 0.0f};
    struct Case {
        int wall;
        bool hidden;
    } const cases[] = {{0, true}, {1, false}}; // behind the block, and in the open
    for (const Case c : cases) {
        test::RecordSet one;
        const auto [p, n] = OnWall(c.wall, 0.0f, 0.5f);
        one.Add(p, n, {0.4f, 0.5f, 0.6f, 1.0f});
        VirtualLightsTree single(&one.list.records);
        single.Build(10.0f);
        ASSERT_TRUE(single.GetRoot() != nullptr && single.GetRoot()->IsLeaf());
        ReleaseCut();
        lit.position = beside;
        LightCutConstructorHelper helper(beside, kUp, 0.0f, lit, single.GetRoot(), 100, kNoClamp);
        helper.Select(cut, context, false);
        ASSERT_EQ(cut.size(), c.hidden ? 0u : 1u) << c.wall;
        if (!c.hidden) {
            EXPECT_EQ(&static_cast<const GILight*>(cut[0]->GetLight())->GetRecord(), one.list.records[0]);
        }
    }
}

TEST_F(RoomCut, ClampingKeepsTheCutAndCapsItsWeights)
{
    BuildRoom(true);
    BuildLights(200, 5);
    const Point open{2.5f, 2.5f, 0.0f};

    GetWorkerMersenne().Seed(21);
    Cut(open, kUnlimited, kNoClamp);
    std::vector<std::pair<const Light*, float>> unclamped;
    for (const GILight::Sample* entry : cut)
        unclamped.emplace_back(entry->GetLight(), entry->GetWeight());
    ASSERT_GT(unclamped.size(), 4u);
    std::vector<float> weights;
    for (const auto& [light, weight] : unclamped)
        weights.push_back(weight);
    std::nth_element(weights.begin(), weights.begin() + weights.size() / 2, weights.end());
    const float median = weights[weights.size() / 2];

    for (const float clamp : {median, 0.0f}) {
        // The same draws give the same cut; only weights above the clamp change.
        GetWorkerMersenne().Seed(21);
        const auto applied = Cut(open, kUnlimited, clamp);
        ASSERT_TRUE(applied.has_value());
        EXPECT_EQ(*applied, clamp);
        ASSERT_EQ(cut.size(), unclamped.size());
        std::vector<std::pair<const Light*, float>> now;
        for (const GILight::Sample* entry : cut) {
            now.emplace_back(entry->GetLight(), entry->GetWeight());
            const float intensity = Intensity(entry->GetNode()->light.GetColour());
            EXPECT_NEAR(entry->GetMeanIntensity(), entry->GetWeight() * intensity, 1e-6f * intensity);
        }
        std::sort(now.begin(), now.end());
        auto expected = unclamped;
        for (auto& [light, weight] : expected)
            weight = std::min(weight, clamp);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(now, expected) << clamp;
    }
    EXPECT_EQ(CutTotal(), 0.0f);

    // Where nothing is seen there is nothing to clamp.
    EXPECT_FALSE(Cut({0.0f, 0.0f, 0.0f}, kUnlimited, 0.0f).has_value());
    EXPECT_TRUE(cut.empty());
}

TEST_F(RoomCut, ReScalingCapsTheLeadingEntriesOnly)
{
    BuildRoom(true);
    BuildLights(320, 11);
    int rescaled[2] = {0, 0};
    int largeAtNormal = 0; // entries of 25 to 99 lights re-scaled at the normal threshold
    for (const bool reduced : {false, true})
        for (const std::uint32_t limit : {6u, 30u, kUnlimited})
            for (const PointCase& point : kFloor) {
                if (point.p.x == 0.0f)
                    continue;
                EXPECT_FALSE(Cut(point.p, limit, std::nullopt, reduced).has_value());
                const float threshold = reduced ? 0.04f : 0.01f;
                SCOPED_TRACE(::testing::Message() << point.where << ", limit " << limit << ", reduced " << reduced);
                // Walk the cut in its final order (largest mean first) as the caps were set.
                float total = 0.0f;
                for (const GILight::Sample* entry : cut)
                    total += entry->GetMeanIntensity();
                bool capping = true;
                for (const GILight::Sample* entry : cut) {
                    const float m = entry->GetMeanIntensity();
                    const float bound = std::min(static_cast<float>(entry->GetLightCount()) * threshold, 1.0f);
                    if (capping && total > 0.0f && m / total > bound) {
                        total -= m * (1.0f - entry->GetScale());
                        EXPECT_LT(entry->GetScale(), 1.0f);
                        EXPECT_NEAR(entry->GetScale() * m / total, bound, 1e-3f * bound);
                        ++rescaled[reduced];
                        largeAtNormal += !reduced && entry->GetLightCount() >= 25 ? 1 : 0;
                        continue;
                    }
                    // The first entry within its bound ends the capping.
                    capping = false;
                    EXPECT_EQ(entry->GetScale(), 1.0f) << entry->GetLightCount() << " lights";
                }
            }
    EXPECT_GT(rescaled[0], 0);
    EXPECT_GT(rescaled[1], 0);
    // The normal threshold caps clusters that the reduced one leaves whole.
    EXPECT_GT(largeAtNormal, 0);
}

} // namespace
