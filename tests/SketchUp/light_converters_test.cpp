// The light converters, against light objects built as the scripts build them over the fake
// host's model classes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "CorvaneRubyExporter/Converters.h"
#include "CorvaneRubyExporter/LightConverters.h"
#include "CorvaneRubyExporter/LightingPresets.h"
#include "EmbeddedRuby.h"

namespace {

using CorvaneTest::Eval;
using CorvaneTest::Raises;
using namespace Orvex;
using Interface::IndexTriple;
using Interface::Point3;

// The path is pasted between single quotes into Ruby source below, so it must not contain a single
// quote itself.
const std::string Fixtures = CORVANE_FIXTURES;

// Runs the converters on Ruby objects written as source text: a test has Eval build a light or a
// presets object, hands the VALUE to a converter and compares the C++ record that comes back. The
// Make helpers stay in the interpreter after they are defined, and ModuleGamma is shared by the
// tests, so a test that changes it relies on TearDown to put it back.
class LightConvertersTest : public testing::Test {
 protected:
  // googletest calls this once for each test suite, and PortalTest inherits it, so it runs for
  // that suite too. The second run changes nothing: require loads a file only once, and opening
  // Make again defines the same methods anew.
  static void SetUpTestSuite() {
    std::string error;
    Eval("require '" + Fixtures + "/host_model'", &error);
    // A failed load ends the set-up here, so the report shows the load error itself and not the
    // missing constants that would follow from it.
    ASSERT_EQ("", error);
    // props(...) is a properties object with those instance variables; light(props, ...) the
    // light object around it; colour(r, g, b) answers sketchup_color.
    Eval(R"(
      module Make
        def self.with(object, values)
          values.each { |name, value| object.instance_variable_set("@#{name}", value) }
          object
        end
        def self.props(**values) = with(Object.new, values)
        def self.light(props, item: 7, shadows: true, **more)
          with(Object.new, {lightProps: props, itemID: item, castShadows: shadows, **more})
        end
        def self.colour(r, g, b)
          Object.new.tap { |o| o.define_singleton_method(:sketchup_color) { Sketchup::Color.new(r, g, b) } }
        end
        def self.white = colour(255, 255, 255)
        def self.ies(props, &data)
          props.define_singleton_method(:getIESData, &data)
          props
        end
      end)");
  }

  // Resetting here and not at the end of a test body also covers a test that leaves early on a
  // failed ASSERT. The expected colours elsewhere are plain channel / 255 values, which hold only
  // at gamma 1.
  void TearDown() override { ModuleGamma = 1.0f; }
};

// Both arguments are Ruby keyword lists. props become instance variables of the properties object;
// options are added to the Make.light call, so "item: 12" replaces the default id 7, and a keyword
// Make.light does not name, such as entity, becomes an instance variable of the light itself.
VALUE Light(const std::string& props, const std::string& options = "") {
  std::string error;
  const VALUE light = Eval("Make.light(Make.props(" + props + ")" + (options.empty() ? "" : ", " + options) + ")", &error);
  EXPECT_EQ("", error) << props;
  return light;
}

// Binary mode keeps the line ends as they are stored, and the stream-buffer iterators keep white
// space, so the result is the file byte for byte. A file that cannot be opened gives an empty
// string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The colour factor is intensity x 3.1000063, so an intensity of 0.32258 gives almost exactly 1
// and leaves the colour as it was, while 1.0 shows the bare factor. A diameter of 0 and a negative
// one must both give the default shape.
TEST_F(LightConvertersTest, PointLightsScaleTheirColourByIntensityAndGetASphereOnlyWithADiameter) {
  struct Case {
    const char* props;
    float channel;
    bool sphere;
  } cases[] = {
      {"colour: Make.white, intensity: 0.32258, diameter: 0", 1.0f, false},
      {"colour: Make.white, intensity: 1.0, diameter: 5.0", 3.1000063f, true},
      {"colour: Make.colour(51, 0, 255), intensity: 0.32258, diameter: -1", 1.0f, false},
  };
  for (const Case& c : cases) {
    const auto light = PointLightFromRuby(Light(c.props));
    EXPECT_EQ(7, light->address) << c.props;
    // Blue is 255 in each case, so this channel starts at 1 and shows the intensity factor alone.
    EXPECT_NEAR(c.channel, light->colour.b, 1e-5f) << c.props;
    // Alpha stays out of the scaling: it is 1 also where the colour channels reach 3.1.
    EXPECT_EQ(1.0f, light->colour.a) << c.props;
    EXPECT_FALSE(light->oneSided);
    EXPECT_FALSE(light->iesProfile.has_value());
    EXPECT_EQ(Interface::LightShadow{}, light->lightFlags);
    if (c.sphere) {
      // The diameter is stored as it comes, not halved, together with 8 samples.
      EXPECT_EQ((Interface::LightShape{5.0f, 8}), light->shape) << c.props;
    } else {
      EXPECT_EQ(Interface::LightShape{}, light->shape) << c.props;
    }
  }
  // The host colour's channels over 255 under the module gamma, then scaled.
  ModuleGamma = 2.0f;
  // Red is 51 / 255 = 0.2, and 0.2 squared is 0.04; the intensity then multiplies by about 1.
  // Green shows that a zero channel stays exactly zero.
  const auto tinted = PointLightFromRuby(Light("colour: Make.colour(51, 0, 255), intensity: 0.32258, diameter: 0"));
  EXPECT_NEAR(0.04f, tinted->colour.r, 1e-6f);
  EXPECT_EQ(0.0f, tinted->colour.g);
}

// The flag is set by Ruby's true itself and not by truthiness: 1 is truthy in Ruby and still gives
// 0. The lighting presets follow another rule, where nil and 0 count as on.
TEST_F(LightConvertersTest, OnlyTrueCastsShadowsAndEveryOtherShadowSettingKeepsItsDefault) {
  // One property set serves four converters, each reading its own part: spread for the spot, width
  // and height for the area light and the portal, dimmer for the portal. With a width present the
  // portal needs no component.
  const std::string props = "colour: Make.white, intensity: 1, diameter: 0, spread: 30, width: 1, height: 1, dimmer: 100";
  struct Case {
    const char* castShadows;
    std::uint8_t flag;
  } cases[] = {{"true", 1}, {"false", 0}, {"nil", 0}, {"1", 0}};
  for (const Case& c : cases) {
    const VALUE light = Light(props, std::string("shadows: ") + c.castShadows);
    Interface::LightCommon expected;
    // Two fields follow the one Ruby value. Comparing whole structs also checks that the remaining
    // shadow settings keep their defaults.
    expected.castShadows = c.flag;
    expected.castShadowsExtra = c.flag;
    EXPECT_EQ(expected, PointLightFromRuby(light)->shadowSettings) << c.castShadows;
    EXPECT_EQ(expected, AreaLightFromRuby(light)->shadowSettings) << c.castShadows;
    // The IES converter calls getIESData on the properties, which Make.props does not provide, so
    // this light is built apart. The braces bind to Make.ies, whose block becomes that method;
    // answering nil means no profile.
    const VALUE ies = Eval(std::string("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 1)) { nil }, shadows: ") +
                           c.castShadows + ")");
    EXPECT_EQ(expected, IesLightFromRuby(ies)->shadowSettings) << c.castShadows;
    EXPECT_EQ(expected, SpotLightFromRuby(light)->shadowSettings) << c.castShadows;
    EXPECT_EQ(expected, LightPortalFromRuby(light)->shadowSettings) << c.castShadows;
  }
}

TEST_F(LightConvertersTest, AreaLightsAreOneSidedRectanglesWithSixtyFourSamples) {
  const auto light = AreaLightFromRuby(Light("colour: Make.white, intensity: 0.32258, width: 100, height: 50"));
  // Width and height go in unhalved and in that order, with 0 as the third size. The unequal sides
  // 100 and 50 would show a swap.
  EXPECT_EQ((Interface::LightShape{Interface::RectangleSize{100, 50, 0}, 64}), light->shape);
  EXPECT_TRUE(light->oneSided);
  EXPECT_NEAR(1.0f, light->colour.r, 1e-5f);
  EXPECT_FALSE(light->iesProfile.has_value());
}

TEST_F(LightConvertersTest, IesLightsCarryTheProfileTextOfTheirProperties) {
  const std::string profilePath = Fixtures + "/lights/narrow_spot.ies";
  // The block runs only when the converter calls getIESData, so the file is read during the
  // conversion and not while the light is built.
  const VALUE withFile = Eval("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 100)) { File.read('" +
                              profilePath + "') })");
  const auto light = IesLightFromRuby(withFile);
  ASSERT_TRUE(light->iesProfile.has_value());
  EXPECT_EQ(FileText(profilePath), *light->iesProfile);
  // dimmer x 0.01 x 1550.003, and nothing of the point light's sizes.
  EXPECT_FLOAT_EQ(1550.003f, light->colour.g);
  // The light has no width or diameter set, and the converter neither asks for them nor raises:
  // the shape is simply the default one.
  EXPECT_EQ(Interface::LightShape{}, light->shape);
  EXPECT_FALSE(light->oneSided);

  // The profile text ends at its first NUL, and text with nothing before that NUL counts as no
  // profile. So "\0IESNA" gives nullopt, while "TILT=NONE\0junk" gives "TILT=NONE".
  struct Case {
    const char* data;
    std::optional<std::string> profile;
  } cases[] = {{"nil", std::nullopt}, {"''", std::nullopt}, {"\"\\0IESNA\"", std::nullopt}, {"\"TILT=NONE\\0junk\"", "TILT=NONE"}};
  for (const Case& c : cases) {
    const VALUE light = Eval(std::string("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 50)) { ") + c.data + " })");
    const auto converted = IesLightFromRuby(light);
    EXPECT_EQ(c.profile, converted->iesProfile) << c.data;
    // 50 x 0.01 x 1550.003 = 775.0015, whether or not there is a profile.
    EXPECT_FLOAT_EQ(775.0015f, converted->colour.r) << c.data;
  }

  std::string error;
  // Without getIESData the call itself fails, which is a NoMethodError. A method that answers
  // something other than text or nil, here the integer 3, is a TypeError instead.
  EXPECT_TRUE(Raises([] { IesLightFromRuby(Light("colour: Make.white, dimmer: 100")); }, &error));
  EXPECT_EQ("NoMethodError", error);
  EXPECT_TRUE(Raises([] { IesLightFromRuby(Eval("Make.light(Make.ies(Make.props(colour: Make.white, dimmer: 1)) { 3 })")); }, &error));
  EXPECT_EQ("TypeError", error);
}

TEST_F(LightConvertersTest, SpotLightsTakeTheirConeFromTheSpread) {
  // With a spread of 60 the inner cone is 60 x 60 / 180 = 20 and the outer cone is 60.
  const auto spot = SpotLightFromRuby(Light("colour: Make.white, intensity: 0.32258, spread: 60, diameter: 0", "item: 12"));
  // The spread squared over 180, the spread, and the smooth falloff; the rest as constructed.
  EXPECT_NEAR(20.0f, spot->cone.innerCone, 1e-5f);
  // The inner cone carries rounding, so it is checked with a tolerance above and then copied into
  // the expected cone. That lets the other fields be compared exactly with one ==.
  Interface::LightCone cone;
  cone.innerCone = spot->cone.innerCone;
  cone.outerCone = 60;
  cone.smoothFalloff = 1;
  EXPECT_EQ(cone, spot->cone);
  EXPECT_EQ(12, spot->address);
  EXPECT_EQ(Interface::LightShape{}, spot->shape);
  EXPECT_EQ(Interface::LightShadow{}, spot->lightFlags);
  EXPECT_NEAR(1.0f, spot->colour.g, 1e-5f);
  const auto sized = SpotLightFromRuby(Light("colour: Make.white, intensity: 1, spread: 10, diameter: 2.5"));
  // The same rule as for point lights: a positive diameter is stored as given, with 8 samples.
  EXPECT_EQ((Interface::LightShape{2.5f, 8}), sized->shape);
}

// An instance variable that was never set reads as nil in Ruby, and turning nil into a number
// raises a TypeError. Each row leaves out one value its converter needs, except the one whose
// colour is the integer 3, which ends in a TypeError as well.
TEST_F(LightConvertersTest, MissingValuesRaiseTheInterpretersErrors) {
  struct Case {
    // Returning shared_ptr<void> gives converters with different result types one signature, and
    // lambdas without captures turn into this plain function pointer.
    std::shared_ptr<void> (*convert)(VALUE);
    const char* props;
    const char* error;
  } cases[] = {
      {[](VALUE l) -> std::shared_ptr<void> { return SpotLightFromRuby(l); }, "colour: Make.white, spread: 10, diameter: 0", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return PointLightFromRuby(l); }, "colour: Make.white, intensity: 1", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return PointLightFromRuby(l); }, "colour: 3, intensity: 1, diameter: 0", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return AreaLightFromRuby(l); }, "colour: Make.white, intensity: 1, width: 1", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return LightPortalFromRuby(l); }, "colour: Make.white, dimmer: 100, width: 1", "TypeError"},
      {[](VALUE l) -> std::shared_ptr<void> { return LightPortalFromRuby(l); }, "colour: Make.white, width: 1, height: 1", "TypeError"},
  };
  for (const Case& c : cases) {
    // The light is built outside the lambda, so an error in the test's own Ruby text cannot pass
    // for one raised by the converter.
    const VALUE light = Light(c.props);
    std::string error;
    EXPECT_TRUE(Raises([&] { c.convert(light); }, &error)) << c.props;
    EXPECT_EQ(c.error, error) << c.props;
  }
}

// Portals take one of two forms: a rectangle when the properties have a width, otherwise a mesh
// gathered from the faces of the component. Portal leaves the width out, so a test gets the mesh
// form unless it sets one.
class PortalTest : public LightConvertersTest {
 protected:
  // A portal without a width whose component holds `entities` (Ruby list items).
  static VALUE Portal(const std::string& entities) {
    std::string error;
    // The entity keyword lands in @entity of the light, not in its properties. The colour and
    // dimmer are chosen so that each channel and the intensity come out different from their
    // neighbours: 255, 0, 51 and 50.
    const VALUE portal = Eval(
        "Make.light(Make.props(colour: Make.colour(255, 0, 51), dimmer: 50), item: 4, entity: "
        "Sketchup::ComponentInstance.new(Sketchup::ComponentDefinition.new(Sketchup::Entities.new([" +
            entities + "]))))",
        &error);
    EXPECT_EQ("", error);
    return portal;
  }
};

TEST_F(PortalTest, APortalWithAWidthIsARectangleWhateverItsComponentHolds) {
  const VALUE portal = Portal("Sketchup::Face.new([[0, 0, 0], [1, 0, 0], [1, 1, 0]], [0, 0, 1])");
  // The width is a Float and the height an Integer, so both kinds of Ruby number must be accepted.
  // The component still holds a face, which would give a mesh if the width did not decide first.
  rb_iv_set(rb_iv_get(portal, "@lightProps"), "@width", DBL2NUM(2.0));
  rb_iv_set(rb_iv_get(portal, "@lightProps"), "@height", INT2FIX(3));
  const auto light = LightPortalFromRuby(portal);
  EXPECT_EQ((Interface::LightShape{Interface::RectangleSize{2, 3, 0}, 64}), light->shape);
  EXPECT_EQ(4, light->address);
  // Unscaled colour; the dimmer as a fraction.
  EXPECT_FLOAT_EQ(1.0f, light->colour.r);
  EXPECT_EQ(0.0f, light->colour.g);
  // 51 / 255 = 0.2 with no intensity factor applied. The dimmer of 50 shows up in the intensity
  // field below as 0.5.
  EXPECT_FLOAT_EQ(0.2f, light->colour.b);
  EXPECT_EQ(1.0f, light->colour.a);
  EXPECT_FLOAT_EQ(0.5f, light->intensity);
  Interface::LightShadow flags;
  // Portals switch specular off; the comparison holds the other flags to their defaults.
  flags.specularEnabled = 0;
  EXPECT_EQ(flags, light->lightFlags);
}

TEST_F(PortalTest, FacesBecomeTrianglesNumberedAcrossTheComponentAndOtherEntitiesAreSkipped) {
  const VALUE portal = Portal(
      "Sketchup::Face.new([[0, 0, 0], [2, 0, 0], [2, 1, 0], [0, 1, 0]], [0, 0, 1]), Sketchup::Edge.new, "
      "Sketchup::Face.new([[0, 0, 5], [0, 3, 5], [0, 3, 6], [0, 0, 6]], [-1, 0, 0])");
  const auto light = LightPortalFromRuby(portal);
  // The pointer form of boost::get answers null when the shape holds another type, so a wrong
  // shape fails the assertion and does not throw.
  const auto* mesh = boost::get<Interface::Mesh>(&light->shape.value);
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(64, light->shape.samples);
  // Each quad is split as a fan, corners 0, 1, 2 and then 0, 2, 3, and each triangle gets points
  // of its own: 2 faces x 2 triangles x 3 corners = 12. The edge between the faces takes up no
  // numbers, so the second face starts at 6.
  const std::vector<Point3> points{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 0, 0}, {2, 1, 0}, {0, 1, 0},
                                   {0, 0, 5}, {0, 3, 5}, {0, 3, 6}, {0, 0, 5}, {0, 3, 6}, {0, 0, 6}};
  EXPECT_EQ(points, mesh->points);
  // resize fills only the six added places, so the first six normals stay (0, 0, 1) and the last
  // six are (-1, 0, 0).
  std::vector<Point3> normals(6, Point3{0, 0, 1});
  normals.resize(12, Point3{-1, 0, 0});
  EXPECT_EQ(normals, mesh->normals);
  const std::vector<IndexTriple> faces{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}};
  EXPECT_EQ(faces, mesh->faces);
  // There is one normal for each point in the same order, which is why both face lists are equal.
  EXPECT_EQ(faces, mesh->normalFaces);
  EXPECT_EQ(Interface::Mesh().textureChannels, mesh->textureChannels);
  // The host's mesh was asked for with the argument 4.
  std::string error;
  // This looks at the Face objects still alive in the interpreter, including those of earlier
  // tests. A face never asked for its mesh has an empty call list and passes.
  EXPECT_EQ(Qtrue, Eval("ObjectSpace.each_object(Sketchup::Face).all? { |f| f.mesh_calls.all?(4) }", &error));
}

TEST_F(PortalTest, AComponentWithoutFacesGivesAnEmptyMesh) {
  const auto light = LightPortalFromRuby(Portal("Sketchup::Edge.new"));
  // No faces still means the mesh form, with default contents. The reference form of boost::get
  // throws if the shape holds another type.
  EXPECT_EQ(Interface::Mesh(), boost::get<Interface::Mesh>(light->shape.value));
}

TEST_F(PortalTest, AnErrorWhileReadingTheFacesComesOutAsTheInterpreterRaisedIt) {
  // The first face can be read and the second raises, so the error arrives after part of the mesh
  // has been gathered.
  const VALUE portal = Portal(
      "Sketchup::Face.new([[0, 0, 0], [1, 0, 0], [1, 1, 0]], [0, 0, 1]), "
      "Sketchup::Face.new([[0, 0, 0], [1, 0, 0], [1, 1, 0]], [0, 0, 1]).tap { |f| def f.mesh(_) = raise(IOError, 'lost face') }");
  std::string error;
  EXPECT_TRUE(Raises([&] { LightPortalFromRuby(portal); }, &error));
  EXPECT_EQ("IOError", error);
  // A portal without a width needs its component.
  EXPECT_TRUE(Raises([] { LightPortalFromRuby(Light("colour: Make.white, dimmer: 1", "entity: nil")); }, &error));
  // With no width the converter goes on to the component, and calling a method on nil is a
  // NoMethodError. The portals with a missing height or dimmer give a TypeError because they have
  // a width and never get that far.
  EXPECT_EQ("NoMethodError", error);
}

// A lighting-presets object with every variable set, `changes` assigned after the others.
VALUE Presets(const std::string& changes = "") {
  std::string error;
  // The changes run inside instance_eval, where @names mean the presets object's own variables, so
  // several assignments separated by semicolons can replace the defaults above them. The ids are
  // distinct, so two mixed-up fields would show.
  const VALUE presets = Eval(R"(Make.with(Object.new, {
      sun_direction: Geom::Vector3d.new(0.5, -0.25, 1), dark: 0.1, light: 30.5, shadows_on: nil, dl_id: 11,
      sl_id: 4294967295, bgColor: Sketchup::Color.new(0, 51, 255), bgMultiplier: 1.5, drawSky: true,
      skyColor: Sketchup::Color.new(255, 0, 0), drawGround: false, groundColor: nil, IBL_file: "",
      IBL_rotation: 90, numSkylightSample: 16, skylightUseVisibilitySampler: false, bgFile: "",
      ibl_id: 12, su_bg_id: 13, physical_sky_id: 14, shadows_on_ground_plane: 0, ground_plane_material_id: 15,
      ground_plane_id: 16, transparent_chalk: false, ao_distance: 2.5, chalkRender_id: 17,
      physical_sky_sundisc_size: 0.1, physical_sky_sun_intensity_multiplier: 0.2,
      physical_sky_intensity_multiplier: 0.3, physical_sky_turbidity: 2.2 }).tap { |o| o.instance_eval { )" +
                             changes + " } }",
                             &error);
  EXPECT_EQ("", error) << changes;
  return presets;
}

TEST_F(LightConvertersTest, LightingPresetsReadEveryValue) {
  const LightingPresets presets = LightingPresetsFromRuby(Presets());
  EXPECT_EQ((Point3{0.5f, -0.25f, 1.0f}), presets.sunDirection);
  // The two levels keep double precision; their scaled forms are single.
  EXPECT_EQ(0.1, presets.dark);
  EXPECT_EQ(30.5, presets.light);
  // The expected products use float literals because the comparison is exact: the same product in
  // double precision would differ in its last digits.
  EXPECT_EQ(30.5f * 0.05f, presets.lightScaled);
  EXPECT_EQ(0.1f * 0.01f, presets.darkScaled);
  // shadows_on is nil here and still gives 1. For the presets only false switches something off;
  // the 0 given for shadows_on_ground_plane counts as on in the same way.
  EXPECT_EQ(1, presets.shadowsOn);
  EXPECT_EQ(11u, presets.directionalLightId);
  // The largest 32-bit unsigned value must come through without turning negative or being refused.
  EXPECT_EQ(4294967295u, presets.skyLightId);
  EXPECT_FLOAT_EQ(0.2f, presets.backgroundColour.g);
  EXPECT_EQ(1.0f, presets.backgroundColour.b);
  EXPECT_EQ(1.5f, presets.backgroundMultiplier);
  ASSERT_TRUE(presets.skyColour.has_value());
  EXPECT_EQ(Colour(1, 0, 0, 1), *presets.skyColour);
  // groundColor is nil, which would not convert to a colour; drawGround is false, so it is left
  // unread.
  EXPECT_FALSE(presets.groundColour.has_value());
  EXPECT_EQ(90.0f, presets.iblRotation);
  EXPECT_EQ(16u, presets.skylightSamples);
  EXPECT_EQ(0, presets.useVisibilitySampler);
  const std::uint32_t ids[] = {presets.iblId, presets.sketchUpBackgroundId, presets.physicalSkyId,
                               presets.groundPlaneMaterialId, presets.groundPlaneId, presets.chalkRenderId};
  // The ids run from 12 to 17 in this order, so a single comparison finds any two fields that were
  // exchanged.
  EXPECT_EQ((std::vector<std::uint32_t>{12, 13, 14, 15, 16, 17}), std::vector<std::uint32_t>(std::begin(ids), std::end(ids)));
  EXPECT_EQ(1, presets.shadowsOnGroundPlane);
  EXPECT_EQ(0, presets.transparentChalk);
  EXPECT_EQ(2.5f, presets.aoDistance);
  // 0.1 has no exact binary form, so this equality holds only if the value never passes through a
  // float.
  EXPECT_EQ(0.1, presets.sunDiscSize);
  EXPECT_EQ(0.2, presets.sunIntensityMultiplier);
  EXPECT_EQ(0.3, presets.skyIntensityMultiplier);
  EXPECT_EQ(2.2, presets.turbidity);
}

// As with the IES text, reading stops at the first NUL: "\0x" holds no text before it, so the
// sunlight name takes its place. Accented letters in a path must arrive as wide characters, not as
// separate bytes.
TEST_F(LightConvertersTest, LightingPresetTextsFallBackToTheSketchUpEnvironment) {
  struct Case {
    const char* changes;
    std::wstring ibl, background;
  } cases[] = {
      {"", L"USE_SKETCHUP_SUNLIGHT", L"USE_SKETCHUP_BACKGROUND"},
      {"@IBL_file = 'USE_PHYSICAL_SKY'; @bgFile = '/maps/ciel d\u00e9t\u00e9.hdr'", L"USE_PHYSICAL_SKY", L"/maps/ciel d\u00e9t\u00e9.hdr"},
      {"@IBL_file = \"\\0x\"", L"USE_SKETCHUP_SUNLIGHT", L"USE_SKETCHUP_BACKGROUND"},
  };
  for (const Case& c : cases) {
    const LightingPresets presets = LightingPresetsFromRuby(Presets(c.changes));
    EXPECT_EQ(c.ibl, presets.iblFile) << c.changes;
    EXPECT_EQ(c.background, presets.backgroundFile) << c.changes;
  }
  // Pins the constant to its literal spelling, since the expected texts above are written out and
  // would not show which constant is meant.
  EXPECT_EQ(LightingPresetName::SketchUpSunlight, L"USE_SKETCHUP_SUNLIGHT");
}

TEST_F(LightConvertersTest, LightingPresetColoursAreReadOnlyWhenDrawn) {
  // A colour that raises when read shows whether it was.
  const std::string unreadable = "Object.new.tap { |o| def o.red = raise(IOError, 'read') }";
  // In the first case drawSky is false and the sky colour raises when read, so finishing without
  // an error proves it was left alone. In the second, nil and 0 both count as drawn, and the
  // ground needs a colour because its default is nil.
  struct Case {
    std::string changes;
    bool sky, ground;
  } cases[] = {
      {"@drawSky = false; @skyColor = " + unreadable, false, false},
      {"@drawSky = nil; @drawGround = 0; @groundColor = Sketchup::Color.new(0, 255, 0)", true, true},
  };
  for (const Case& c : cases) {
    const LightingPresets presets = LightingPresetsFromRuby(Presets(c.changes));
    EXPECT_EQ(c.sky, presets.skyColour.has_value()) << c.changes;
    EXPECT_EQ(c.ground, presets.groundColour.has_value()) << c.changes;
  }
  std::string error;
  // The counterpart of the first case: with drawSky left true the same object does raise, so that
  // case really depends on the flag.
  EXPECT_TRUE(Raises([&] { LightingPresetsFromRuby(Presets("@skyColor = " + unreadable)); }, &error));
  EXPECT_EQ("IOError", error);
}

TEST_F(LightConvertersTest, LightingPresetsWithoutAValueRaiseTheInterpretersErrors) {
  for (const char* changes : {"@IBL_file = nil", "@bgFile = 3", "@physical_sky_turbidity = nil", "@dl_id = 'x'",
                              "@sun_direction = 5"}) {
    std::string error;
    EXPECT_TRUE(Raises([&] { LightingPresetsFromRuby(Presets(changes)); }, &error)) << changes;
    // Either class is accepted, as a bad value can fail in a conversion or in a method call on it.
    EXPECT_TRUE(error == "TypeError" || error == "NoMethodError") << changes << ": " << error;
  }
}

// Where the rotation takes the downward axis: row vectors, so the third row negated.
Point3 ImageOfDown(const Interface::Transform4x3& t) { return {-t.rows[2][0], -t.rows[2][1], -t.rows[2][2]}; }

TEST_F(LightConvertersTest, TheSunsRotationTurnsTheDownwardAxisAgainstTheSunDirection) {
  const Interface::Transform4x3 identity;
  // A sun straight overhead shines along the downward axis already, so nothing turns.
  EXPECT_EQ(identity, SunRotationFromDirection({0, 0, 1}));
  Interface::Transform4x3 minusIdentity;
  // For a sun straight below, the three axes are all negated. This maps down to up as needed, but
  // it is a point mirror and not a proper rotation.
  for (int i = 0; i < 3; ++i) minusIdentity.rows[i][i] = -1;
  EXPECT_EQ(minusIdentity, SunRotationFromDirection({0, 0, -1}));

  // A quarter turn about y.
  const Interface::Transform4x3 quarter = SunRotationFromDirection({1, 0, 0});
  // The third row is (1, 0, 0), so the image of down is (-1, 0, 0), which is the opposite of the
  // direction given.
  const float expected[4][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(expected[r][c], quarter.rows[r][c], 1e-6f) << r << c;

  // Every direction, however long or close to the vertical, gives a rotation onto -d / |d|;
  // within 1e-4 of the vertical the axis is too short to normalise and the turn is the
  // vertical one.
  const Point3 directions[] = {{0, 0, 3}, {0, 0, 7}, {1e-5f, 0, 1}, {0, -1e-4f, -3}, {0.3f, -0.5f, 0.8f}, {-2, 4, -1}};
  for (const Point3& d : directions) {
    const Interface::Transform4x3 rotation = SunRotationFromDirection(d);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Point3 down = ImageOfDown(rotation);
    // The tolerance leaves room for the directions treated as vertical: (0, -1e-4, -3) should give
    // about 3.3e-5 in y, and the vertical turn gives 0.
    EXPECT_NEAR(-d.x / length, down.x, 1e-4f);
    EXPECT_NEAR(-d.y / length, down.y, 1e-4f);
    EXPECT_NEAR(-d.z / length, down.z, 1e-4f);
    for (int r = 0; r < 3; ++r) {
      // Only the unit length of the rows is checked, so the mirrored vertical case passes too.
      const auto& row = rotation.rows[r];
      EXPECT_NEAR(1.0f, row[0] * row[0] + row[1] * row[1] + row[2] * row[2], 1e-5f) << d.x << " " << d.y << " " << d.z;
    }
    EXPECT_EQ((std::array<float, 3>{0, 0, 0}), rotation.rows[3]);
  }

  // A zero direction is not guarded: a matrix of nearly zero elements.
  for (const auto& row : SunRotationFromDirection({0, 0, 0}).rows)
    for (const float element : row) EXPECT_NEAR(0.0f, element, 1e-6f);
}

}  // namespace
