/*
 * Checks the tree's nearest-cluster search against a plain scan of all live clusters while pairs
 * are merged until one is left. ClusterWorld owns the clusters and lists the live ones; the tree
 * is built from that list and told of each merge by Remove and Replace, so list and tree must
 * change in step. The free functions on TestCluster are how the tree template reads a cluster and
 * measures a pair.
 */
#include "gi/ClusterSearchTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

namespace {

using Orvex::BoundingBox;
using Orvex::ClusterSearchTree;
using Orvex::DirectionCone;
using Orvex::LightNodeSetData;
using Orvex::Point;

struct TestCluster {
    // Kept apart from the bounds: a merged cluster keeps its first part's position while its box
    // covers both parts.
    Point position;
    LightNodeSetData data;
};

LightNodeSetData ClusterData(const TestCluster& c) { return c.data; }
Point ClusterPosition(const TestCluster& c) { return c.position; }
float ClusterMetric(const TestCluster& stored, const TestCluster& query, float c2)
{
    // With a union diagonal of 3, a union half angle of 60 degrees, c2 = 100 and intensities 1 and
    // 1, the metric is (0.25 * 100 + 9) * 3 = 102. The added 1 keeps size and angle in play when
    // both intensities are 0.
    const float d = BoundingBox::Union(stored.data.bounds, query.data.bounds).DiagonalLength();
    const float angular = 1.0f - std::cos(DirectionCone::Union(stored.data.cone, query.data.cone).halfAngle);
    return (angular * angular * c2 + d * d) * (stored.data.intensity + query.data.intensity + 1.0f);
}

class ClusterWorld {
public:
    explicit ClusterWorld(unsigned seed, int count, float spread = 10.0f) : random_(seed)
    {
        // A spread of 0 puts every cluster at the origin, leaving only cones and intensities to
        // tell them apart.
        std::uniform_real_distribution<float> coordinate(0.0f, spread), unit(-1.0f, 1.0f), power(0.0f, 3.0f);
        for (int i = 0; i < count; ++i) {
            const Point p{coordinate(random_), coordinate(random_), coordinate(random_)};
            const DirectionCone cone({unit(random_), unit(random_), unit(random_) + 0.01f}, 0.0f);
            storage_.push_back({p, {BoundingBox(p, p), power(random_), cone}});
            live_.push_back(&storage_.back());
        }
    }

    std::vector<TestCluster*> live_;
    // A deque, because push_back leaves its elements where they are; live_ and the tree hold
    // pointers to them. Merged clusters stay here, so they can still be passed to the tree.
    std::deque<TestCluster> storage_;
    std::mt19937 random_;

    TestCluster* Merge(std::size_t i, std::size_t j)
    {
        TestCluster* first = live_[i];
        TestCluster* second = live_[j];
        storage_.push_back({first->position, LightNodeSetData::Union(first->data, second->data)});
        // Sets the merged intensity to the sum outright, whatever Union made of it.
        storage_.back().data.intensity = first->data.intensity + second->data.intensity;
        // Slot i is filled before the erase, which moves it down by one when j < i. The old first
        // cluster is returned for the call to Replace.
        live_[i] = &storage_.back();
        live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(j));
        return first;
    }

    float BruteForce(const TestCluster& query, float c2) const
    {
        // Stays FLT_MAX when the query is alone, the same value FindNearest reports for no match.
        float best = FLT_MAX;
        for (const TestCluster* c : live_)
            if (c != &query)
                best = std::min(best, ClusterMetric(*c, query, c2));
        return best;
    }
};

TEST(ClusterSearchTree, NearestEqualsBruteForceThroughRemovalsAndReplacements)
{
    for (const float spread : {10.0f, 0.0f}) { // 0: every position equal, both sides searched
        const float c2 = 100.0f;
        ClusterWorld world(7, 100, spread);
        ClusterSearchTree<TestCluster> tree(world.live_, &c2);
        std::uniform_int_distribution<int> pick(0, 1 << 20);
        while (world.live_.size() > 1) {
            for (TestCluster* query : world.live_) {
                const auto match = tree.FindNearest(*query);
                // Only the metric is compared with the scan, since ties may be won by either
                // cluster; the last check shows that the cluster found really has that metric.
                ASSERT_EQ(match.metric, world.BruteForce(*query, c2)) << world.live_.size();
                ASSERT_NE(match.cluster, query);
                ASSERT_EQ(ClusterMetric(*match.cluster, *query, c2), match.metric);
            }
            const std::size_t i = static_cast<std::size_t>(pick(world.random_)) % world.live_.size();
            std::size_t j = static_cast<std::size_t>(pick(world.random_)) % (world.live_.size() - 1);
            // Skips i, so the pair is always distinct: with 5 live and i = 2, draws 0, 1, 2, 3
            // become 0, 1, 3, 4.
            j += j >= i ? 1 : 0;
            // Read before Merge, which erases slot j.
            TestCluster* second = world.live_[j];
            TestCluster* first = world.Merge(i, j);
            tree.Remove(*second);
            // The merged cluster sits at i, or at i - 1 if the erased slot came before it: i = 4,
            // j = 1 gives 3.
            tree.Replace(*first, *world.live_[j < i ? i - 1 : i]);
        }
        // The last live cluster has nobody left to pair with.
        EXPECT_EQ(tree.FindNearest(*world.live_.front()).cluster, nullptr);
        EXPECT_EQ(tree.FindNearest(*world.live_.front()).metric, FLT_MAX);
    }
}

TEST(ClusterSearchTree, OneClusterFindsNothing)
{
    const float c2 = 1.0f;
    ClusterWorld world(3, 1);
    ClusterSearchTree<TestCluster> tree(world.live_, &c2);
    EXPECT_EQ(tree.FindNearest(*world.live_.front()).cluster, nullptr);
}

TEST(ClusterSearchTree, SubtreeEstimateNeverExceedsMetricOfAMember)
{
    const float c2 = 25.0f;
    ClusterWorld world(11, 60);
    // The union of every cluster stands for a subtree that holds them all. An estimate above a
    // member's metric could make the search pass over the nearest cluster.
    LightNodeSetData all = LightNodeSetData::Empty();
    for (const TestCluster* c : world.live_)
        all = LightNodeSetData::Union(all, c->data);
    // The factor 1.0001 allows for rounding, as the estimate and the metric are computed
    // separately.
    for (const TestCluster* q : world.live_)
        for (const TestCluster* c : world.live_)
            EXPECT_LE(Orvex::ClusterSubtreeEstimate(q->data, all, c2), ClusterMetric(*c, *q, c2) * 1.0001f);
}

} // namespace
