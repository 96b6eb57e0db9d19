/*
 * Pins down the bit word that describes a scene change: how one bit or a mixture is classified,
 * and how several words become one. Display-only and exposure-only each hold for one exact value,
 * so merging other bits into a word can switch them off, while a lighting bit counts in any tested
 * mixture.
 */
#include "foundation/SceneChangeInvalidation.h"
#include "scene/SumCombiner.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex;

namespace {

TEST(SceneChangeInvalidation, Classification)
{
    struct Case {
        std::int32_t bits;
        bool displayOnly, exposureOnly, affectsLighting;
    };
    // 0x0C mixes 0x04 and 0x08, so it is neither display-only nor exposure-only. 0x05 adds the
    // lighting bit 0x01 to the display bit, and lighting wins.
    for (const Case& c : {Case{0x00, false, false, false}, Case{0x01, false, false, true}, Case{0x02, false, false, true},
                          Case{0x04, true, false, false}, Case{0x08, false, true, false},
                          Case{0x0C, false, false, false}, Case{0x10, false, false, true},
                          Case{0x05, false, false, true}}) {
        SCOPED_TRACE(c.bits);
        const SceneChangeInvalidation value(c.bits);
        EXPECT_EQ(value.IsDisplayOnly(), c.displayOnly);
        EXPECT_EQ(value.IsExposureOnly(), c.exposureOnly);
        EXPECT_EQ(value.AffectsLighting(), c.affectsLighting);
        EXPECT_EQ(value.IsNone(), c.bits == 0);
    }
}

TEST(SceneChangeInvalidation, CombinedByOrOnly)
{
    SceneChangeInvalidation bits(SceneChangeInvalidation::DisplayChanged);
    bits |= SceneChangeInvalidation::ExposureChanged;
    bits |= 0;
    EXPECT_EQ(bits.GetBits(), 0x0C);

    // The repeated 0x01 tells OR from addition: OR gives 0x11, while adding would give 0x12.
    const std::vector<SceneChangeInvalidation> answers{0x01, 0x10, 0x01};
    EXPECT_EQ(SumCombiner<SceneChangeInvalidation>()(answers.begin(), answers.end()), SceneChangeInvalidation(0x11));
    EXPECT_TRUE(SumCombiner<SceneChangeInvalidation>()(answers.end(), answers.end()).IsNone());
}

} // namespace
