/*
 * Tests a guard that changes a float and writes the saved value back when it ends, for nested,
 * moved and save-only guards.
 */
#include "foundation/ScopedFloatChange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>

namespace {

using Orvex::ScopedFloatChange;

// Compares the representation, because == would also accept 0.0 for -0.0.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ScopedFloatChangeTest, NestedGuardsRestoreTheFirstValueExactly)
{
    float weight = 0.3f;
    {
        const ScopedFloatChange half(weight, weight * 0.5f);
        {
            // A factor of zero wipes out the value, so only a saved copy can bring it back.
            const ScopedFloatChange none(weight, weight * 0.0f);
            EXPECT_EQ(weight, 0.0f);
        }
        EXPECT_TRUE(SameBits(weight, 0.3f * 0.5f));
    }
    EXPECT_TRUE(SameBits(weight, 0.3f)); // written back, not divided by the factors
}

TEST(ScopedFloatChangeTest, OnlyTheLastHolderRestores)
{
    float weight = 1.0f;
    std::optional<ScopedFloatChange> holder;
    {
        ScopedFloatChange scaled(weight, 0.25f);
        // Moving hands over the duty to restore.
        holder.emplace(std::move(scaled));
    } // the moved-from guard ends first and changes nothing
    EXPECT_EQ(weight, 0.25f);
    holder.reset();
    EXPECT_EQ(weight, 1.0f);
}

TEST(ScopedFloatChangeTest, SavingGuardUndoesLaterChanges)
{
    float value = 2.0f;
    {
        // Without a new value the guard only remembers the current one.
        const ScopedFloatChange saved(value);
        EXPECT_EQ(value, 2.0f);
        value = 7.0f;
    }
    EXPECT_EQ(value, 2.0f);
}

} // namespace
