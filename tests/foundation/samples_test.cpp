/*
 * Tests how samples are built in an allocator's heap, walked, coloured, counted and released. Two
 * sample doubles drive the tests: one has children and logs its destruction, the other answers by
 * element alone. Build places a sample in an allocator's memory and Add hangs one under a parent;
 * VisitSamples or ReleaseTo then destroys it and gives its block back, which shows in the log and
 * in the heap's byte totals. The counters and the live sample count are shared by the whole
 * process, so tests that use them reset them or compare with a starting value.
 */
#include "TraceDoubles.h"

#include "foundation/ParallelFor.h"
#include "foundation/SampleAllocator.h"
#include "foundation/SampleCounters.h"
#include "foundation/SampleWalks.h"
#include "foundation/Team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/function.hpp>
#include <boost/numeric/conversion/cast.hpp>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Orvex;

// Atomic because the test with all workers builds and destroys samples on several threads at once.
std::atomic<int> liveSamples{0};

// A sample with a list of children that logs its destruction; VisitChildren answers
// false when it stands for a collapsed tree.
class TreeSample final : public WorldSpaceSample {
public:
    // The log is borrowed and has to outlive the sample, since the destructor writes to it. With a
    // null log only liveSamples shows the destruction.
    TreeSample(std::string name_, std::vector<std::string>* log_ = nullptr) : name(std::move(name_)), log(log_)
    {
        ++liveSamples;
    }
    ~TreeSample() override
    {
        --liveSamples;
        if (log != nullptr)
            log->push_back(name);
    }

    // Ignores the collapsed flag, which affects VisitChildren alone.
    bool VisitChildrenWithPosition(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return Visit(visitor, parent, true);
    }
    bool VisitChildren(const SampleVisitor& visitor, const SampleContext& parent) override
    {
        return !collapsed && Visit(visitor, parent, false);
    }
    // Build puts the object at the very start of its allocation, so its own address is the pointer
    // to hand back to the allocator.
    void* GetBlock() override { return this; }
    Colour GetColour(const SampleContext&) const override { return Colour(0.25f); }
    float GetDistanceTo(const Point&) const override { return 0.0f; }

    std::string name;
    std::vector<std::string>* log;
    // Plain pointers that the destructor does not follow: children are released by a walk, not by
    // their parent.
    std::vector<Sample*> children;
    bool collapsed = false;

private:
    // Stops at the first child the visitor refuses and passes the false up, so that an enclosing
    // walk can end too. Each child gets a fresh context, which keeps changes made for one from
    // reaching its siblings. The position is an arbitrary fixed point; the tests look only at
    // whether there is one.
    bool Visit(const SampleVisitor& visitor, const SampleContext& parent, bool withPosition)
    {
        for (Sample* child : children) {
            SampleContext context = SampleContext::ChildOf(parent);
            if (withPosition)
                context.position = Point(1, 2, 3);
            if (!visitor(*child, context))
                return false;
        }
        return true;
    }
};

// Overrides only the per-element colour.
class ElementSample final : public Sample {
public:
    bool VisitChildrenWithPosition(const SampleVisitor&, const SampleContext&) override { return true; }
    bool VisitChildren(const SampleVisitor&, const SampleContext&) override { return true; }
    void* GetBlock() override { return this; }
    // Each element has its own value, element 0 giving 1 and element 2 giving 3, so a result tells
    // which element was asked for.
    Colour GetElementColour(const SampleContext&, int element) const override
    {
        return Colour(static_cast<float>(element) + 1.0f);
    }
    void CountInto(SampleCountRecord& record) const override { record.Add(MaterialSampleKind); }
};

// Constructs a T in memory from the allocator, so it must go back through an allocator and never
// through a plain delete. The request is exactly sizeof(T), which is what the tests compare the
// heap's totals with.
template <class T, class... Args>
T* Build(SampleAllocator& allocator, Args&&... args)
{
    return new (allocator.Allocate(sizeof(T))) T(std::forward<Args>(args)...);
}

// The parent stores only the pointer. A null log is allowed and makes the child's destruction
// silent.
TreeSample* Add(SampleAllocator& allocator, TreeSample& parent, const std::string& name, std::vector<std::string>* log)
{
    TreeSample* const child = Build<TreeSample>(allocator, name, log);
    parent.children.push_back(child);
    return child;
}

TEST(VisitSamples, ReleasesChildrenBeforeParentsEachOnce)
{
    const std::shared_ptr<Heap> heap = Heap::Create();
    SampleAllocator allocator(heap);
    std::vector<std::string> released;
    TreeSample* const root = Build<TreeSample>(allocator, "root", &released);
    TreeSample* const first = Add(allocator, *root, "first", &released);
    Add(allocator, *root, "second", &released);
    Add(allocator, *first, "grandchild", &released);
    // Only the objects themselves are counted; their strings and vectors take their storage from
    // the ordinary free store.
    EXPECT_EQ(heap->BytesAllocated(), 4 * sizeof(TreeSample));

    VisitSamples(*root, allocator);
    // A parent's list holds the pointers to its children, so it has to survive until they are
    // gone. The walk finishes the first branch, grandchild included, before it turns to the
    // second.
    EXPECT_EQ(released, (std::vector<std::string>{"grandchild", "first", "second", "root"}));
    EXPECT_EQ(heap->BytesFreed(), 4 * sizeof(TreeSample));
}

// Here the allocator is not passed directly but reached through the receiver that the context
// refers to.
TEST(VisitSamples, ATraceContextReleasesIntoItsReceiversAllocator)
{
    test::FakeTraceServices services;
    SampleAllocator allocator(Heap::Create());
    test::FakeReceiver receiver{&allocator};
    const TraceContext context(test::HandleOf<FrameBufferSample>(receiver));
    std::vector<std::string> released;
    TreeSample* const root = Build<TreeSample>(allocator, "root", &released);
    Add(allocator, *root, "child", &released);
    VisitSamples(*root, context);
    EXPECT_EQ(released, (std::vector<std::string>{"child", "root"}));
    EXPECT_EQ(allocator.GetHeap()->BytesFreed(), 2 * sizeof(TreeSample));

    // A default context has no receiver to supply an allocator. The sample lives on the stack, so
    // the throw has to come before any attempt to release it.
    TreeSample orphan("orphan");
    EXPECT_THROW(VisitSamples(orphan, TraceContext()), std::logic_error);
}

TEST(VisitSamples, LeavesACollapsedTreeAlone)
{
    SampleAllocator allocator(Heap::Create());
    std::vector<std::string> released;
    // Declared after the log, so it is destroyed first and its destructor can still write there.
    TreeSample collapsed("collapsed", &released);
    collapsed.collapsed = true;
    Add(allocator, collapsed, "inside", &released);
    // VisitChildren answers false, which ends the walk before anything is released, the stack-held
    // root included.
    VisitSamples(collapsed, allocator);
    EXPECT_TRUE(released.empty());
    VisitSamples(*collapsed.children[0], allocator);  // its owner releases it its own way
    EXPECT_EQ(released, (std::vector<std::string>{"inside"}));
}

TEST(SampleWalks, VisitInTheirOrderAndStopEarly)
{
    TreeSample root("root");
    TreeSample first("first");
    TreeSample second("second");
    TreeSample grandchild("grandchild");
    root.children = {&first, &second};
    first.children = {&grandchild};

    std::vector<std::string> order;
    std::vector<bool> positioned;
    // Makes a visitor that records each sample and answers false at the given name, so a name no
    // sample bears lets the walk run to its end. The name is captured by value, which frees the
    // visitor from the argument's lifetime. The cast holds only because this tree consists of
    // TreeSample objects.
    const auto recordingUntil = [&](const std::string& last) {
        return SampleVisitor([&, last](Sample& s, const SampleContext& context) {
            order.push_back(static_cast<TreeSample&>(s).name);
            positioned.push_back(context.position.has_value());
            return order.back() != last;
        });
    };

    EXPECT_TRUE(VisitPreOrder(root, SampleContext(), recordingUntil(""), ChildContexts::WithPosition));
    EXPECT_EQ(order, (std::vector<std::string>{"root", "first", "grandchild", "second"}));
    // The root is visited with the caller's own context, which has no position; only contexts made
    // for children gain one.
    EXPECT_EQ(positioned, (std::vector<bool>{false, true, true, true}));

    order.clear();
    positioned.clear();
    EXPECT_FALSE(VisitPreOrder(root, SampleContext(), recordingUntil("first"), ChildContexts::WithoutPosition));
    EXPECT_EQ(order, (std::vector<std::string>{"root", "first"}));
    EXPECT_EQ(positioned, (std::vector<bool>{false, false}));

    // The post-order checks compare the order alone, so positioned is simply left to grow.
    order.clear();
    EXPECT_TRUE(VisitPostOrder(root, SampleContext(), recordingUntil(""), ChildContexts::WithoutPosition));
    EXPECT_EQ(order, (std::vector<std::string>{"grandchild", "first", "second", "root"}));

    order.clear();
    // The refusal comes after the grandchild was visited, and it keeps the walk from both the
    // second child and the root.
    EXPECT_FALSE(VisitPostOrder(root, SampleContext(), recordingUntil("first"), ChildContexts::WithPosition));
    EXPECT_EQ(order, (std::vector<std::string>{"grandchild", "first"}));
}

// The visitor is a boost::function, so calling an empty one throws, and the walk lets that
// exception through to its caller.
TEST(SampleWalks, AnEmptyVisitorIsAnError)
{
    TreeSample root("root");
    try {
        VisitPreOrder(root, SampleContext(), SampleVisitor(), ChildContexts::WithoutPosition);
        FAIL() << "no exception";
    } catch (const boost::bad_function_call& error) {
        EXPECT_STREQ(error.what(), "call to empty boost::function");
    }
}

TEST(SampleContext, AChildTakesTheParentsSecondMaterialAndNoPosition)
{
    // Made-up addresses that are compared but never dereferenced.
    const auto* const material = reinterpret_cast<const Material*>(0x100);
    const auto* const second = reinterpret_cast<const Material*>(0x200);
    SampleContext parent;
    EXPECT_EQ(parent.weight, 1.0f);
    EXPECT_FALSE(parent.position || parent.imagePosition || parent.footprint || parent.extraValue);
    parent.position = Point(1, 1, 1);
    parent.material = material;
    parent.secondMaterial = second;
    parent.imagePosition = Vector2(0.25f, 0.5f);
    parent.weight = 0.5f;
    parent.recordPositions = true;

    const SampleContext child = SampleContext::ChildOf(parent);
    // The child points back at its parent's context, so the parent has to outlive it.
    EXPECT_EQ(child.parent, &parent);
    EXPECT_FALSE(child.position);
    // The materials move up one place: the child's first is the parent's second, 0x200, and its
    // own second becomes null.
    EXPECT_EQ(child.material, second);
    EXPECT_EQ(child.secondMaterial, nullptr);
    EXPECT_EQ(child.imagePosition, parent.imagePosition);
    EXPECT_EQ(child.weight, 0.5f);
    EXPECT_TRUE(child.recordPositions);
}

// A sample needs to override at least one of the two colour methods. The element default returns
// the whole colour for any element, here 0.25 for element 3; the whole-colour default asks for
// element 0, which gives 1.
TEST(SampleColours, EachDefaultAnswersThroughTheOther)
{
    const SampleContext context;
    const TreeSample onlyColour("colour");
    EXPECT_EQ(onlyColour.GetElementColour(context, 3), Colour(0.25f));
    const ElementSample onlyElements;
    EXPECT_EQ(onlyElements.GetColour(context), Colour(1.0f));
    EXPECT_EQ(onlyElements.GetElementColour(context, 2), Colour(3.0f));
}

TEST(SampleCounting, CountsTheKindOnlyWhileEnabled)
{
    ResetWorkerSampleCounters();
    const SampleContext context;
    const TreeSample other("other");
    const ElementSample material;

    // While counting is off the colour is still computed but no record changes, so the sum equals
    // an empty record.
    EnableSampleCounting(false);
    CountAndGetColour(other, context);
    EXPECT_EQ(SumWorkerSampleCounters(), SampleCountRecord());

    EnableSampleCounting(true);
    EXPECT_EQ(CountAndGetColour(other, context), Colour(0.25f));
    EXPECT_EQ(CountAndGetElementColour(material, context, 1), Colour(2.0f));
    SampleCountRecord expected;
    // TreeSample does not override CountInto and falls under the default kind, while ElementSample
    // names its own.
    expected.counters[OtherSampleKind] = 1;
    expected.counters[MaterialSampleKind] = 1;
    EXPECT_EQ(GetWorkerSampleCounts(), expected);

    // Every worker counts into its own record; the sum sees them all.
    ParallelFor(0, 10000, [&](std::uint64_t) { CountAndGetColour(material, context); });
    // The 10000 loop calls add to the one material sample counted above, which makes 10001.
    EXPECT_EQ(SumWorkerSampleCounters().counters[MaterialSampleKind], 10001u);
    ResetWorkerSampleCounters();
    EXPECT_EQ(SumWorkerSampleCounters(), SampleCountRecord());
    // The switch outlives this test, so it is turned off again for the ones that follow.
    EnableSampleCounting(false);
}

TEST(SampleAllocator, RefusesRecordsAboveSixtyFourKilobytes)
{
    const std::shared_ptr<Heap> heap = Heap::Create();
    SampleAllocator allocator(heap);
    // 65535 is the largest value of an unsigned 16-bit size; one byte more fails in the numeric
    // conversion.
    void* const largest = allocator.Allocate(65535);
    EXPECT_EQ(heap->BytesAllocated(), 65535u);
    try {
        allocator.Allocate(65536);
        FAIL() << "no exception";
    } catch (const boost::numeric::positive_overflow& error) {
        EXPECT_STREQ(error.what(), "bad numeric conversion: positive overflow");
    }
    // The refused request left the total as it was, so the size is checked before the heap counts
    // it.
    EXPECT_EQ(heap->BytesAllocated(), 65535u);
    allocator.Free(largest);
    EXPECT_EQ(heap->BytesFreed(), 65535u);

    const HeapBadAlloc exhausted;
    const std::bad_alloc& asBadAlloc = exhausted;
    EXPECT_STREQ(asBadAlloc.what(), "bad allocation");
}

TEST(SampleAllocator, MemoryGoesBackToTheHeapThatMadeIt)
{
    const std::shared_ptr<Heap> pass = Heap::Create();
    const std::shared_ptr<Heap> other = Heap::Create();
    SampleAllocator allocator(pass);
    const SampleAllocator copy = allocator;  // the same heap
    EXPECT_EQ(copy.GetHeap(), pass);
    SampleAllocator otherAllocator(other);

    TreeSample* const sample = Build<TreeSample>(allocator, "s");
    SampleAllocator releaser = copy;
    // The releaser is a copy of a copy, yet the bytes are credited to the heap the sample came
    // from, because copies share one heap.
    sample->ReleaseTo(releaser);
    EXPECT_EQ(pass->BytesAllocated(), sizeof(TreeSample));
    EXPECT_EQ(pass->BytesFreed(), sizeof(TreeSample));
    EXPECT_EQ(other->BytesAllocated(), 0u);
    EXPECT_EQ(other->BytesFreed(), 0u);
    otherAllocator.Free(otherAllocator.Allocate(10));
    EXPECT_EQ(pass->BytesFreed(), sizeof(TreeSample));

    // An allocator made without a heap, or with a null one, falls back to the shared default heap.
    EXPECT_EQ(SampleAllocator().GetHeap(), DefaultSampleHeap());
    EXPECT_EQ(SampleAllocator(nullptr).GetHeap(), DefaultSampleHeap());
    EXPECT_EQ(PassThroughAllocator().GetHeap(), DefaultSampleHeap());
}

TEST(SampleAllocator, DestroyingASampleInPlaceKeepsItsBlock)
{
    const std::shared_ptr<Heap> pass = Heap::Create();
    SampleAllocator allocator(pass);
    TreeSample* const sample = Build<TreeSample>(allocator, "s");
    // Fetched while the sample is still alive, because GetBlock is a virtual call and may not be
    // made after the destructor. Destroying and freeing are separate steps, and only Free changes
    // the heap's total.
    void* const block = sample->GetBlock();
    sample->~TreeSample();
    EXPECT_EQ(pass->BytesFreed(), 0u);
    allocator.Free(block);
    EXPECT_EQ(pass->BytesFreed(), sizeof(TreeSample));
}

TEST(SampleAllocator, TheLastOwnerDestroysThePassHeapWithEverythingInIt)
{
    // A weak pointer observes the heap without keeping it alive.
    std::weak_ptr<Heap> watch;
    {
        SampleAllocator allocator(Heap::Create());
        watch = allocator.GetHeap();
        // The heap is given sizes and no types, so it drops these blocks without running
        // destructors. liveSamples therefore stays 1000 higher after this test.
        for (int i = 0; i < 1000; ++i)
            Build<TreeSample>(allocator, "never released");  // the heap takes them all
        std::optional<SampleAllocator> held = allocator;
        // Moves this allocator to the default heap and leaves the held copy as the last owner of
        // the pass heap.
        allocator = SampleAllocator();
        EXPECT_FALSE(watch.expired());
        held.reset();
    }
    EXPECT_TRUE(watch.expired());
}

TEST(PassThroughAllocator, ReleasedSamplesReturnToTheFreeStore)
{
    PassThroughAllocator allocator;
    // The default heap is shared by the process, so its total is compared with an earlier reading
    // and not with zero.
    const std::uint64_t defaultBefore = DefaultSampleHeap()->BytesAllocated();
    std::vector<std::string> released;
    TreeSample* const sample = Build<TreeSample>(allocator, "s", &released);
    sample->ReleaseTo(allocator);  // operator delete of what operator new gave
    EXPECT_EQ(released, (std::vector<std::string>{"s"}));
    EXPECT_EQ(DefaultSampleHeap()->BytesAllocated(), defaultBefore);
}

TEST(PassThroughAllocator, EachWorkerTakesItsOwnElement)
{
    std::vector<PassThroughAllocator> allocators = MakeWorkerPassThroughAllocators();
    ASSERT_EQ(allocators.size(), GetProcessorCount());
    // Outside a parallel loop the calling thread uses element 0.
    EXPECT_EQ(&CurrentWorkerAllocator(allocators), &allocators[0]);
    std::atomic<int> mismatches{0};
    ParallelFor(0, 1000, [&](std::uint64_t) {
        // The comparison adds 1 for each mismatch. Counting atomically keeps the assertion on the
        // test's own thread.
        mismatches += &CurrentWorkerAllocator(allocators) != &allocators[CurrentWorkerIndex()];
    });
    EXPECT_EQ(mismatches, 0);
}

TEST(SampleAllocator, AllWorkersBuildAndReleaseTreesOnOnePassHeap)
{
    const std::shared_ptr<Heap> pass = Heap::Create();
    // Earlier tests may leave samples uncounted for, so only the difference matters.
    const int before = liveSamples;
    ParallelForDynamic(4000, [&](std::uint64_t i) {
        // Each iteration has its own allocator, but all of them draw on one heap, which has to
        // cope with concurrent use.
        SampleAllocator allocator(pass);
        TreeSample* const root = Build<TreeSample>(allocator, "root");
        for (std::uint64_t k = 0; k < 1 + i % 5; ++k)
            Add(allocator, *root, "child", nullptr);
        VisitSamples(*root, allocator);
    });
    EXPECT_EQ(liveSamples, before);
    EXPECT_EQ(pass->BytesAllocated(), pass->BytesFreed());
    // i % 5 gives 1 to 5 children, each count for 800 of the 4000 roots: 800 * 15 = 12000
    // children, so 16000 samples in all.
    EXPECT_EQ(pass->BytesAllocated(), sizeof(TreeSample) * (4000 + 800 * (1 + 2 + 3 + 4 + 5)));
}

}  // namespace
