/*
 * Tests how command messages are queued, merged, applied and handed over. Messages are made from a
 * type index and drained back into type indices, so each expected order is a plain vector of ints.
 * Cancel requests wait in a queue of their own that is served first, while each queue is first in,
 * first out. The application tests run a list against a node table and a recording renderer, and
 * the last tests pass lists from a local interface to its client.
 */
#include "scene/ChangeList.h"

#include <vector>

#include <gtest/gtest.h>

#include "ApplyDoubles.h"
#include "interface/ProtocolErrors.h"
#include "interface/commands/CommandMessages.h"
#include "scene/IsCancelRender.h"
#include "scene/LocalInterface.h"
#include "scene/NodeTable.h"

namespace {

using Orvex::ChangeList;
using Orvex::Interface::Subclassable;

// Type indices as Subclassable::instantiate takes them and typeIndex returns them; the expected
// orders below are written in them.
constexpr int Result = 18, StatusMessage = 19, ClearScene = 21, SetName = 24, Commit = 35, EndOfData = 37,
              CancelRender = 47;

ChangeList::Message Make(int index)
{
    return ChangeList::Message(Subclassable::instantiate(index));
}

// Pops until HasChanges is false, so the list is empty afterwards and a second call would return
// an empty vector.
std::vector<int> Drain(ChangeList& list)
{
    std::vector<int> order;
    while (list.HasChanges())
        order.push_back(list.PopNext()->typeIndex);
    return order;
}

void Fill(ChangeList& list, std::initializer_list<int> indices)
{
    for (const int index : indices)
        list.Add(Make(index));
}

// Queued as 21, 47, 24, 47, 35 and popped as 47, 47, 21, 24, 35: both cancels come first, and the
// other three stay in the order they were added.
TEST(ChangeList, CancelRequestsOvertakeEverythingElseAndEachQueueKeepsItsOrder)
{
    ChangeList list;
    Fill(list, { ClearScene, CancelRender, SetName, CancelRender, Commit });
    EXPECT_EQ(Drain(list), (std::vector<int> { CancelRender, CancelRender, ClearScene, SetName, Commit }));
    EXPECT_FALSE(list.HasChanges());
}

TEST(ChangeList, MergeAppendsBothQueuesBehindTheOwnAndEmptiesTheOther)
{
    ChangeList unapplied, arrived;
    Fill(unapplied, { SetName, Commit });
    Fill(arrived, { ClearScene, CancelRender, EndOfData });
    // The merge works queue by queue, so the cancel from the second list overtakes SetName and
    // Commit, which were waiting before it arrived, while ClearScene and EndOfData line up behind
    // them.
    unapplied.Merge(arrived);
    EXPECT_FALSE(arrived.HasChanges());
    EXPECT_EQ(Drain(unapplied), (std::vector<int> { CancelRender, SetName, Commit, ClearScene, EndOfData }));

    ChangeList empty, more;
    Fill(more, { SetName });
    empty.Merge(more);
    EXPECT_EQ(Drain(empty), (std::vector<int> { SetName }));
}

TEST(ChangeList, ClearReleasesEveryMessage)
{
    ChangeList list;
    auto message = Make(SetName);
    const std::weak_ptr<Subclassable> watch = message;
    // The message is moved in, so the list holds the last owning pointer; a copy kept here would
    // stop the weak pointer from expiring after Clear.
    list.Add(std::move(message));
    list.Add(Make(CancelRender));
    list.Clear();
    EXPECT_FALSE(list.HasChanges());
    EXPECT_TRUE(watch.expired());
}

TEST(ChangeList, AMessageWithoutAValidTypeIsRefused)
{
    struct Case {
        std::int32_t index;
        const char* text;
    };
    // Zero has a text of its own, with parentheses after apply; an index above the valid range and
    // a negative one share the other text.
    for (const Case c : { Case { 0, "Subclassable::apply() called on invalid Subclassable" },
             Case { 65, "Subclassable::apply called on invalid Subclassable" },
             Case { -5, "Subclassable::apply called on invalid Subclassable" } }) {
        // Starts from a valid message and overwrites the index afterwards, so that the exception
        // comes from Add and not from instantiate.
        auto message = Make(SetName);
        message->typeIndex = c.index;
        ChangeList list;
        try {
            list.Add(message);
            ADD_FAILURE() << "index " << c.index << " was queued";
        } catch (const Orvex::Interface::StreamDesync& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
        // Add has to throw before it queues anything, otherwise a refused message would still be
        // waiting here.
        EXPECT_FALSE(list.HasChanges());
    }
    EXPECT_TRUE(Orvex::IsCancelRender(*Make(CancelRender)));
    EXPECT_FALSE(Orvex::IsCancelRender(*Make(EndOfData)));
}

TEST(ChangeListApplication, EachCancelStopsAnApplicationAndLeavesTheRestQueuedInOrder)
{
    SceneTest::RecordingRenderer renderer;
    Orvex::NodeTable table;
    ChangeList list;
    // The first ApplyAll takes the first cancel and stops, the second takes the other, and the
    // three ordinary messages are still queued because neither run got past its cancel.
    Fill(list, { Result, StatusMessage, CancelRender, Result, CancelRender });
    list.ApplyAll(table, renderer);
    EXPECT_EQ(renderer.cancels, 1);
    list.ApplyAll(table, renderer);
    EXPECT_EQ(renderer.cancels, 2);
    EXPECT_EQ(Drain(list), (std::vector<int> { Result, StatusMessage, Result }));

    // Without a cancel the list is applied to its end, and applying the empty list once more
    // leaves the cancel count at 2.
    Fill(list, { Result, StatusMessage, Result });
    list.ApplyAll(table, renderer);
    EXPECT_FALSE(list.HasChanges());
    list.ApplyAll(table, renderer);
    EXPECT_EQ(renderer.cancels, 2);
}

TEST(ChangeListApplication, ASaveWithoutItsContinueFlagStopsRightAfterIt)
{
    for (const bool continueApplying : { false, true }) {
        SceneTest::RecordingRenderer renderer;
        Orvex::NodeTable table;
        auto save = std::make_shared<Orvex::Interface::SaveImageAs>();
        save->path = L"out.png";
        save->continueApplying = continueApplying;
        ChangeList list;
        list.Add(save);
        // These two follow the save: with the flag off they stay queued as 18, 19, with it on they
        // are applied in the same run and nothing is left.
        Fill(list, { Result, StatusMessage });
        list.ApplyAll(table, renderer);
        EXPECT_EQ(Drain(list), continueApplying ? std::vector<int> {} : (std::vector<int> { Result, StatusMessage }));
    }
}

class CollectingClient final : public Orvex::LocalInterfaceClient {
public:
    // Drains the list during the call and keeps only the type indices, since the list itself is
    // destroyed when the unique_ptr goes out of scope.
    void SubmitChanges(std::unique_ptr<ChangeList> changes) override { lists.push_back(Drain(*changes)); }
    std::vector<std::vector<int>> lists;
};

TEST(LocalInterface, FlushHandsOverOnlyNonEmptyListsAndStartsAFreshOne)
{
    CollectingClient client;
    Orvex::LocalInterface local(&client);
    local.Flush();
    EXPECT_TRUE(client.lists.empty()) << "an empty list is not handed over";
    local.Push(Make(ClearScene));
    local.Push(Make(SetName));
    local.Flush();
    // Nothing was pushed since the previous flush, so this one adds no entry; the client ends up
    // with two lists from four flushes.
    local.Flush();
    local.Push(Make(EndOfData));
    local.Flush();
    EXPECT_EQ(client.lists, (std::vector<std::vector<int>> { { ClearScene, SetName }, { EndOfData } }));
}

TEST(LocalInterface, WithoutAClientMessagesStayPendingAndGoWithTheInterface)
{
    auto message = Make(SetName);
    const std::weak_ptr<Subclassable> watch = message;
    {
        // With a null client Flush has nowhere to deliver to and keeps the messages; they are
        // released when the interface is destroyed at the end of this block.
        Orvex::LocalInterface local(nullptr);
        local.Push(std::move(message));
        local.Flush();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

} // namespace
