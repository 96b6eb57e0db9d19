// The light cut walks a flat copy of the virtual-lights tree. Held here against the same cut
// made on the tree nodes themselves, draw for draw: the same entries in the same order, for
// the same lights and nodes, with the same weights and contributions, through an opaque and a
// half-transparent occluder, with lights facing away and lights sharing a position.
#include "GITestDoubles.h"
#include "foundation/GlobalOptions.h"
#include "foundation/Ray.h"
#include "foundation/SampleAllocator.h"
#include "foundation/TraceContext.h"
#include "foundation/WorkerGenerators.h"
#include "gi/LightCutConstructor.h"
#include "gi/VirtualLightsTree.h"
#include "lights/LightDoubles.h"
#include "lights/SampleConstruction.h"
#include "materials/MaterialWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

namespace {

using namespace Orvex;
namespace I = Orvex::Interface;
using Orvex::LightCutPrivate::CutEntries;
using Orvex::LightCutPrivate::CutEntryReceiver;
using Orvex::LightCutPrivate::LightCutConstructorHelper;

constexpr float kNoClamp = 1e30f; // above every weight: the cut is left as refinement made it

// The refinement on the tree nodes, reading tables, lights and records as they are.
class ReferenceCut {
public:
    // Keeps references to the sample and the context, so both must outlive this object. The heap
    // is not emptied between calls, so each cut needs a fresh instance.
    ReferenceCut(const test::FakeLitSample& lit, TraceContext& context, std::uint32_t limit)
        : lit_(lit), context_(context), limit_(limit)
    {
    }

    // Starts the cut with the root's entry, then runs passes of Refine until one reports that it
    // is done. The step allowance is shared by all the passes: a limit of 9 permits 63 splits in
    // total.
    void Select(const VirtualLightsTreeNode& root, CutEntries& cut)
    {
        Evaluate(cut, root);
        std::uint32_t steps = limit_ * 7;
        while (Refine(cut, steps)) {
        }
    }

private:
    // A node that may still be split. The sample is null when the picked light gave none, and the
    // node is queued all the same so that its children get their chance.
    struct Entry {
        const VirtualLightsTreeNode* node;
        const GILight* light;
        GILight::Sample* entry;
        float error;
    };

    static float Mean(const GILight::Sample* e) { return e->GetMeanIntensity(); }
    // Orders the heap so that the largest error is on top.
    static bool Less(const Entry& a, const Entry& b) { return a.error < b.error; }

    void Reevaluate(GILight::Sample& e) const
    {
        SampleContext at;
        at.position = lit_.position;
        e.EvaluateContribution(at);
    }

    // Queues a node only if its error is above zero, so leaves are final at once. The entry is
    // tied to its node either way, which the comparison of nodes relies on.
    void Push(const VirtualLightsTreeNode& node, const GILight* light, GILight::Sample* e)
    {
        const float error = node.IsLeaf() ? 0.0f : node.ErrorEstimate(lit_.position);
        if (error > 0.0f) {
            heap_.push_back({&node, light, e, error});
            std::push_heap(heap_.begin(), heap_.end(), Less);
        }
        if (e != nullptr)
            e->SetNode(&node);
    }

    // Picks a light for the node with one draw and lets the receiver append its entry to the cut.
    // Returns the mean the entry adds, or zero if there is none.
    float Evaluate(CutEntries& cut, const VirtualLightsTreeNode& node)
    {
        CutEntryReceiver receiver(lit_, lit_.position, lit_.normal, context_, cut);
        const GILight* light = node.PickLight(GetWorkerMersenne().NextFloat()).item;
        light->GenerateLightSamples(receiver);
        Push(node, light, receiver.lastEntry);
        if (receiver.lastEntry == nullptr)
            return 0.0f;
        Reevaluate(*receiver.lastEntry);
        return Mean(receiver.lastEntry);
    }

    // Gives the left child its parent's entry when the pick is the same light or one at the same
    // position. No new light sample is generated then, and the entry's weight is not touched.
    // Otherwise the parent's entry is dropped and the child is evaluated afresh.
    float EvaluateLeft(CutEntries& cut, const VirtualLightsTreeNode& left, const GILight* parent,
                       GILight::Sample* e)
    {
        const GILight* light = left.PickLight(GetWorkerMersenne().NextFloat()).item;
        if (light == parent || light->GetRecord().GetPosition() == parent->GetRecord().GetPosition()) {
            if (e != nullptr) {
                e->SetLight(light);
                e->SetScale(1.0f);
                e->SetNode(&left);
                Reevaluate(*e);
            }
            Push(left, light, e);
            return e != nullptr ? Mean(e) : 0.0f;
        }
        if (e != nullptr) {
            // Filling the gap with the last entry sets the order that is compared later: dropping
            // B from A, B, C, D leaves A, D, C. The entry must be in the cut, or the swap would go
            // through the end iterator.
            std::iter_swap(std::find(cut.begin(), cut.end(), e), cut.end() - 1);
            cut.pop_back();
            ReleaseCutEntry(e, CurrentSampleAllocator(context_));
        }
        // Draws again for the same node, so the light used may differ from the one compared above.
        // The extra draw has to be matched for the two generators to stay in step.
        return Evaluate(cut, left);
    }

    // One pass: splits the worst nodes until ten splits have enlarged the cut or the heap is
    // empty. Returns true if nodes remain, and the next pass then starts from a freshly summed
    // estimate.
    bool Refine(CutEntries& cut, std::uint32_t& steps)
    {
        float sum = 0.0f;
        for (const GILight::Sample* e : cut)
            sum += Mean(e);
        int budget = 10;
        while (!heap_.empty() && budget != 0) {
            std::pop_heap(heap_.begin(), heap_.end(), Less);
            const Entry top = heap_.back();
            heap_.pop_back();
            // With nothing gathered yet the ratio is at its largest, so an occluded node is still
            // split. Otherwise an error of 0.5 against a sum of 20 gives 0.025 and a split, while
            // against 30 it gives 0.017 and the node stays final.
            const float ratio = sum > 0.0f ? top.error / sum : FLT_MAX;
            if (cut.size() >= limit_ || steps == 0)
                return false;
            if (ratio > 0.02f && !top.node->IsLeaf()) {
                // Must be read before the left child is evaluated, which re-evaluates this entry
                // or releases it.
                if (top.entry != nullptr)
                    sum -= Mean(top.entry);
                const std::size_t before = cut.size();
                sum += EvaluateLeft(cut, *top.node->left, top.light, top.entry);
                sum += Evaluate(cut, *top.node->right);
                // Splits that add no entry leave the budget alone; only the step count bounds
                // them.
                if (cut.size() > before)
                    --budget;
                --steps;
            }
        }
        return !heap_.empty();
    }

    const test::FakeLitSample& lit_;
    TraceContext& context_;
    std::uint32_t limit_;
    std::vector<Entry> heap_;
};

class FlatTreeCut : public mt::MaterialWorld {
protected:
    FlatTreeCut()
    {
        AddMatte(100, mt::C(0.7f, 0.7f, 0.7f));
        AddMesh(10, mt::Quad(0.6f, 1.0f), 100u); // opaque, over the middle of the floor
        AddMesh(11, mt::Quad(1.5f, 1.4f), 100u); // half-transparent, over most of it
        SetOpacity(11, 0.5f);
        for (const std::int32_t mesh : {10, 11})
            Apply(mt::At<I::SetDoubleSided, bool>(mesh, true));
        GetGlobalScene().BuildKDTree();
        // Clearing the scene raised the render's cancel flag; this lowers it again.
        SetSkipWait(false);
        std::mt19937 random(21);
        std::uniform_real_distribution<float> u(-2.0f, 2.0f);
        std::uniform_real_distribution<float> colour(0.1f, 1.0f);
        for (int i = 0; i < 400; ++i) {
            // Drawn even when the position is then replaced, so sharing does not shift the later
            // random numbers.
            const Point p{u(random), u(random), 2.0f + 0.1f * u(random)};
            // Every tenth faces up, away from the floor; every seventh shares its position
            // with the one before.
            const Normal n{0.2f * u(random), 0.2f * u(random), i % 10 == 0 ? 1.0f : -1.0f};
            const Point at = i % 7 == 0 && i > 0 ? lights.list.records.back()->GetPosition() : p;
            lights.Add(at, n, {colour(random), colour(random), colour(random), 1.0f});
        }
    }
    // The flags are global and would otherwise carry over into other tests.
    ~FlatTreeCut() override { SetGlobalOptionFlags({}); }

    void Release(CutEntries& cut)
    {
        for (GILight::Sample* entry : cut)
            ReleaseCutEntry(entry, *allocator);
        cut.clear();
    }

    test::RecordSet lights;
    // Holds the address of the record list, so it is declared after the lights and destroyed
    // before them.
    VirtualLightsTree tree{&lights.list.records};
    test::FakeLitSample lit;
};

TEST_F(FlatTreeCut, MakesTheCutOfTheTreeNodesDrawForDraw)
{
    for (const bool banding : {false, true}) {
        SetGlobalOptionFlags({banding, false, false});
        GetWorkerMersenne().Seed(5);
        // Rebuilt for each setting, so that the tree and both cuts are made under the same flags.
        tree.Build(6.0f);
        ASSERT_NE(tree.GetRoot(), nullptr);
        int compared = 0;
        // The first limit exceeds the 400 lights, so the error test ends the refinement; the
        // second stops it early.
        for (const std::uint32_t limit : {1000u, 9u}) {
            for (int k = 0; k < 25; ++k) {
                lit.position = {-1.8f + 0.15f * static_cast<float>(k), 0.3f * static_cast<float>(k % 5) - 0.6f, 0.0f};
                SCOPED_TRACE(::testing::Message() << "banding " << banding << ", limit " << limit << ", point " << k);
                CutEntries flat, reference;
                GetWorkerMersenne().Seed(100 + k);
                LightCutConstructorHelper helper(lit.position, lit.normal, 0.0f, lit, tree.GetRoot(), limit, kNoClamp);
                EXPECT_FALSE(helper.Select(flat, context, false).has_value());
                // The next number tells whether both cuts took the same count of draws from the
                // same seed.
                const float after = GetWorkerMersenne().NextFloat();
                GetWorkerMersenne().Seed(100 + k);
                ReferenceCut(lit, context, limit).Select(*tree.GetRoot(), reference);
                EXPECT_EQ(GetWorkerMersenne().NextFloat(), after) << "as many draws";
                ASSERT_EQ(flat.size(), reference.size());
                float flatTotal = 0.0f, referenceTotal = 0.0f;
                for (std::size_t i = 0; i < flat.size(); ++i) {
                    EXPECT_EQ(flat[i]->GetLight(), reference[i]->GetLight()) << i;
                    EXPECT_EQ(flat[i]->GetNode(), reference[i]->GetNode()) << i;
                    EXPECT_EQ(flat[i]->GetWeight(), reference[i]->GetWeight()) << i;
                    EXPECT_EQ(flat[i]->GetScale(), reference[i]->GetScale()) << i;
                    const Colour a = flat[i]->GetContribution(), b = reference[i]->GetContribution();
                    EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << i;
                    // Each cut has shadow samples of its own, so only their presence can be
                    // compared.
                    EXPECT_EQ(flat[i]->GetShadowSample() != nullptr, reference[i]->GetShadowSample() != nullptr);
                    flatTotal += flat[i]->GetMeanIntensity();
                    referenceTotal += reference[i]->GetMeanIntensity();
                }
                EXPECT_EQ(flatTotal, referenceTotal);
                // Counts cuts of more than one entry, out of 50 for each banding setting.
                compared += flat.size() > 1 ? 1 : 0;
                Release(flat);
                Release(reference);
            }
        }
        EXPECT_GT(compared, 30) << "most cuts were refined";
    }
}

// New powers reach the flat copy: the cut after a colour change is the one on the nodes.
TEST_F(FlatTreeCut, FollowsNewPowers)
{
    GetWorkerMersenne().Seed(5);
    tree.Build(6.0f);
    lights.source.colour = {0.2f, 0.5f, 1.0f, 1.0f};
    // The records take their new powers before the tree does. It is not rebuilt, so the change
    // must reach the existing nodes.
    for (VirtualLightRecord* record : lights.list.records)
        record->UpdatePower();
    tree.UpdatePower();
    lit.position = {0.9f, -0.4f, 0.0f};
    CutEntries flat, reference;
    GetWorkerMersenne().Seed(3);
    LightCutConstructorHelper(lit.position, lit.normal, 0.0f, lit, tree.GetRoot(), 1000, kNoClamp)
        .Select(flat, context, false);
    GetWorkerMersenne().Seed(3);
    ReferenceCut(lit, context, 1000).Select(*tree.GetRoot(), reference);
    ASSERT_EQ(flat.size(), reference.size());
    // A single entry would show nothing about the nodes below the root.
    ASSERT_GT(flat.size(), 1u);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const Colour a = flat[i]->GetContribution(), b = reference[i]->GetContribution();
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << i;
    }
    Release(flat);
    Release(reference);
}

} // namespace
