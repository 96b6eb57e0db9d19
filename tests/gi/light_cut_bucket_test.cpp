/*
 * Compares the bucket's nearest-cut search with a linear scan that uses the same CutDistance. Cuts
 * go in one at a time, and after each insertion the search runs with an unlimited, a moderate and
 * a zero radius. A second test pins down the edges: an empty tree, the axis of the root, exact
 * matches at radius zero, and the distance between opposite normals.
 */
#include "gi/LightCutBucket.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

namespace {

using Orvex::CutDistanceQuery;
using Orvex::LightCutBucketT;
using Orvex::Normal;
using Orvex::Point;

struct TestCut {
    Point point;
    Normal normal;
    Point GetPoint() const { return point; }
    Normal GetNormal() const { return normal; }
};

Normal RandomNormal(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The shift on z gives an all-zero draw a length, so that Normalise has something to divide
    // by.
    return Orvex::Normalise(Normal{unit(random), unit(random), unit(random) + 0.01f});
}

float BruteForce(const std::deque<TestCut>& cuts, const CutDistanceQuery& q, float diagonal)
{
    float best = FLT_MAX;
    for (const TestCut& c : cuts)
        best = std::min(best, Orvex::CutDistance(c.point, c.normal, q, diagonal));
    return best;
}

// Random clouds, sorted runs along x (which force rebuilds) and a single point; every search
// must give the brute-force nearest within a radius, after each insertion.
TEST(LightCutBucket, FindEqualsBruteForceThroughInsertionsAndRebuilds)
{
    const float diagonal = 20.0f;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(0.0f, 10.0f);
    for (const int layout : {0, 1, 2}) {
        LightCutBucketT<TestCut> bucket(diagonal);
        // The bucket hands back the address of an inserted cut, so cuts must not move. A deque
        // keeps its elements in place on push_back, where a vector could reallocate.
        std::deque<TestCut> cuts;
        for (int i = 0; i < 300; ++i) {
            Point p{coordinate(random), coordinate(random), coordinate(random)};
            if (layout == 1)
                p.x = static_cast<float>(i);
            if (layout == 2)
                p = {1.0f, 2.0f, 3.0f};
            cuts.push_back({p, RandomNormal(random)});
            bucket.Insert(cuts.back());
            for (const float radius : {FLT_MAX, 2.0f, 0.0f}) {
                const CutDistanceQuery q{{coordinate(random), coordinate(random), coordinate(random)},
                                         RandomNormal(random)};
                // Goes in as the search radius and comes out as the distance of the cut found, so
                // it is set afresh for each search.
                float best = radius;
                const TestCut* found = bucket.Find(q, best);
                const float expected = BruteForce(cuts, q, diagonal);
                // The radius is inclusive: a cut exactly at that distance counts as found.
                if (expected <= radius) {
                    ASSERT_NE(found, nullptr) << layout << " " << i;
                    ASSERT_EQ(best, expected);
                    // Compares distances rather than addresses, so either of two equally near cuts
                    // is accepted.
                    ASSERT_EQ(Orvex::CutDistance(found->point, found->normal, q, diagonal), expected);
                } else {
                    ASSERT_EQ(found, nullptr) << layout << " " << i;
                }
            }
        }
    }
}

TEST(LightCutBucket, RadiusZeroReusesOnlyTheSamePointAndNormal)
{
    const float diagonal = 5.0f;
    LightCutBucketT<TestCut> bucket(diagonal);
    float best = FLT_MAX;
    EXPECT_EQ(bucket.Find({{0, 0, 0}, {0, 0, 1}}, best), nullptr); // empty tree

    const TestCut up{{1, 1, 1}, {0, 0, 1}};
    bucket.Insert(up);
    EXPECT_EQ(bucket.RootAxis(), -1);
    const TestCut other{{2, 1, 1}, {0, 0, 1}};
    bucket.Insert(other);
    // The two points differ only in x, so the root can only be split usefully on axis 0.
    EXPECT_EQ(bucket.RootAxis(), 0);

    best = 0.0f;
    EXPECT_EQ(bucket.Find({{1, 1, 1}, {0, 0, 1}}, best), &up);
    best = 0.0f;
    EXPECT_EQ(bucket.Find({{1, 1, 1.0001f}, {0, 0, 1}}, best), nullptr);
    // The opposite side of the same point is 2 x D away.
    best = FLT_MAX;
    bucket.Find({{1, 1, 1}, {0, 0, -1}}, best);
    EXPECT_FLOAT_EQ(best, 2.0f * diagonal);
    // The nearest cut is 10 away and the radius is 9.5, so nothing qualifies.
    best = 2.0f * diagonal - 0.5f;
    EXPECT_EQ(bucket.Find({{1, 1, 1}, {0, 0, -1}}, best), nullptr);
}

} // namespace
