// Equality of the messages that the renderer compares with a copy in force.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "interface/FieldWalkers.h"
#include "interface/commands/MessageTypeList.h"

namespace {

namespace oi = Orvex::Interface;

// The fixture is empty; it only gives the typed suite a name, so that the one test body below is
// compiled and run once per class in Options.
template <class M>
class OptionEquality : public testing::Test {};

using Options = testing::Types<oi::ImageOptions, oi::ElementOptions, oi::ExposureControl, oi::GIOptions,
                               oi::OcclusionOptions, oi::TraceOptions>;
TYPED_TEST_SUITE(OptionEquality, Options);

// Changes one field at a time and expects inequality each time, so a field that Fields walks but
// operator== leaves out fails under its own index. The field count comes from the walk itself, so
// a field added to Fields is covered without editing this test.
TYPED_TEST(OptionEquality, AnyOneFieldThatDiffersMakesThemUnequal) {
  TypeParam reference;
  EXPECT_TRUE(reference == TypeParam());
  const int fieldCount = static_cast<int>(walk::FieldsOf(reference).size());
  for (int field = 0; field < fieldCount; ++field) {
    SCOPED_TRACE("field " + std::to_string(field));
    TypeParam changed;
    walk::Perturber perturb(field);
    Fields(perturb, changed);
    EXPECT_FALSE(changed == reference);
    const TypeParam copy = changed;
    // Guards against an operator== that passes the check above by returning false for everything.
    EXPECT_TRUE(copy == changed);
  }
}

TEST(PlaneEquality, TenValuesCountTheAddressDoesNotAndNaNNeverDiffers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Every value here is an ordinary number, so each change below either moves one value clearly,
  // such as distance from -0.001 to 0, or puts a NaN against a number.
  const oi::Plane reference({0, 0, 1}, -0.001f, {-1e6f, -1e6f, -0.002f}, {1e6f, 1e6f, -0.001f});
  const struct {
    const char* name;
    void (*change)(oi::Plane&);
    bool equal;
  } cases[] = {
      {"same", [](oi::Plane&) {}, true},
      {"address", [](oi::Plane& p) { p.address = 42; }, true},
      {"distance", [](oi::Plane& p) { p.distance = 0; }, false},
      {"normal x", [](oi::Plane& p) { p.normal.x = 1; }, false},
      {"normal z", [](oi::Plane& p) { p.normal.z = -1; }, false},
      {"min y", [](oi::Plane& p) { p.boundsMin.y = 0; }, false},
      {"max z", [](oi::Plane& p) { p.boundsMax.z = 0; }, false},
      {"NaN distance", [](oi::Plane& p) { p.distance = std::numeric_limits<float>::quiet_NaN(); }, true},
      {"NaN max x", [](oi::Plane& p) { p.boundsMax.x = std::numeric_limits<float>::quiet_NaN(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    oi::Plane other = reference;
    c.change(other);
    EXPECT_EQ(other == reference, c.equal);
    // Both orders are checked because the NaN may stand on either side, and the result must not
    // depend on which.
    EXPECT_EQ(reference == other, c.equal);
  }
  oi::Plane allNaN({nan, nan, nan}, nan, {nan, nan, nan}, {nan, nan, nan});
  EXPECT_TRUE(allNaN == reference);
}

}  // namespace
