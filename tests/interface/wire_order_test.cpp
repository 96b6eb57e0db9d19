// Wire order of the messages whose fields are many, alike in type and default, or written out
// of member order: each field gets a value made from its position on the wire, so a swap of
// two fields shows in the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "interface/MemoryStreams.h"
#include "interface/Serialize.h"
#include "interface/WireBytes.h"
#include "interface/commands/MessageTypeList.h"

namespace {

namespace oi = Orvex::Interface;
using wire::Builder;

// False for a type unless the partial specialisation below matches, which lets SetAndExpect choose
// its branch at compile time.
template <class T>
inline constexpr bool IsVector = false;
template <class E>
inline constexpr bool IsVector<std::vector<E>> = true;

// Works like IsVector, for the branch that writes a presence byte.
template <class T>
inline constexpr bool IsOptional = false;
template <class V>
inline constexpr bool IsOptional<std::optional<V>> = true;

// Sets a field from its position k and appends the bytes that value has on the wire.
template <class T>
void SetAndExpect(T& field, int k, Builder& expected) {
  // Has to come before the arithmetic branch, since bool counts as arithmetic too. Odd positions
  // give true and even ones false, so two neighbouring flags always differ: position 3 puts the
  // byte 1, position 4 the byte 0.
  if constexpr (std::is_same_v<T, bool>) {
    field = k % 2 == 1;
    expected.Put<std::uint8_t>(field ? 1 : 0);
  } else if constexpr (std::is_arithmetic_v<T>) {
    // The position itself is the value, put in the field's own type, so a field written with
    // another width shows up as well as a swapped one.
    field = static_cast<T>(k);
    expected.Put(field);
  } else if constexpr (std::is_same_v<T, oi::Colour>) {
    // The fractions are exact in binary, so no rounding disturbs the byte comparison, and they
    // differ, so a swap of two channels shows. Position 3 gives 3.125, 3.25, 3.5 and 3.75.
    field = {k + 0.125f, k + 0.25f, k + 0.5f, k + 0.75f};
    expected.Put(field.r).Put(field.g).Put(field.b).Put(field.a);
  } else if constexpr (std::is_same_v<T, oi::Point3>) {
    field = {k + 0.125f, k + 0.25f, k + 0.5f};
    expected.Put(field.x).Put(field.y).Put(field.z);
  } else if constexpr (std::is_same_v<T, std::wstring>) {
    // A text is its length as a 64-bit count and then its units. wchar_t is wider than 16 bits on
    // some platforms, so each unit is narrowed to char16_t. Position 12 gives the count 2 and the
    // units '1' and '2'.
    field = std::to_wstring(k);
    expected.Put<std::uint64_t>(field.size());
    for (const wchar_t unit : field) expected.Put(static_cast<char16_t>(unit));
  } else if constexpr (std::is_same_v<T, std::string>) {
    // The same layout as the wide text, but with one byte for each character.
    field = std::to_string(k);
    expected.Put<std::uint64_t>(field.size());
    for (const char c : field) expected.Put(c);
  } else if constexpr (IsVector<T>) {
    typename T::value_type element{};
    // The count goes in before the recursive call, because that call appends the element's bytes
    // straight after it. A vector of floats at position 5 becomes a 64-bit 1 followed by 5.0f.
    expected.Put<std::uint64_t>(1);
    SetAndExpect(element, k, expected);
    field = {element};
  } else if constexpr (IsOptional<T>) {
    typename T::value_type value{};
    // A present value is marked by the byte 1, and the value's own bytes follow.
    expected.Put<std::uint8_t>(1);
    SetAndExpect(value, k, expected);
    field = value;
  } else {
    // The condition depends on T, so it fails only when this branch is chosen for a real type. A
    // field of a new type then stops the build until it gets a rule here.
    static_assert(!sizeof(T), "no rule for this field type");
  }
}

// The fields of M in wire order; each entry is a member or a member of a block member.
template <class M>
class FieldOrder {
 public:
  // C is separate from M because a pointer to an inherited member, such as
  // &oi::Addressable::address, has the base class in its type. The call stores a step, and nothing
  // is set or written until Check.
  template <class T, class C>
  FieldOrder& operator()(T C::*member) {
    steps_.push_back([member](M& m, int k, Builder& b) { SetAndExpect(m.*member, k, b); });
    return *this;
  }

  // Adds one step for each listed member of a block that the message holds. The comma fold runs
  // from left to right, so the order of the arguments is the expected wire order and each member
  // gets a position of its own.
  template <class B, class C, class... T>
  FieldOrder& In(B C::*block, T B::*... members) {
    (steps_.push_back([block, members](M& m, int k, Builder& b) { SetAndExpect((m.*block).*members, k, b); }), ...);
    return *this;
  }

  // Bytes of fields left at their defaults.
  FieldOrder& Untouched(const wire::Bytes& bytes) {
    // The bytes are captured by copy, since callers pass temporaries. The step ignores its
    // position, but Check counts it all the same, so the field after it is numbered one higher.
    steps_.push_back([bytes](M&, int, Builder& b) {
      for (const std::uint8_t byte : bytes) b.Put(byte);
    });
    return *this;
  }

  // Writes M with every field set and compares with the expected bytes.
  void Check() const {
    auto message = std::make_shared<M>();
    Builder expected;
    // A message starts with its type index, ahead of the first listed field.
    expected.Put(message->typeIndex);
    // Counting from 1 keeps the first number away from zero, a value that a field left unset would
    // often have too.
    int k = 1;
    // One step both sets the field and appends its bytes, so the message and the expectation
    // cannot drift apart.
    for (const auto& step : steps_) step(*message, k++, expected);

    Orvex::MemoryOutput out;
    oi::SerializeMessage(message, out);
    // The whole output is compared, so a field absent from the list, or listed but not written,
    // fails as surely as a swap.
    EXPECT_EQ(out.Bytes(), expected.Done());
  }

 private:
  // Each lambda captures a member pointer of a different type, so std::function gives the steps a
  // common one.
  std::vector<std::function<void(M&, int, Builder&)>> steps_;
};

TEST(WireOrder, LayeredMaterialTailIsNotInMemberOrder) {
  using P = oi::Materials::KivParams;
  // The parameters are members of KivParams, which Kiv inherits, so they are listed directly and
  // not through In.
  FieldOrder<oi::Materials::Kiv>()(&oi::Addressable::address)(&P::casts_shadows)(&P::colour)(&P::specular_color)(
      &P::reflection_color)(&P::lacquer_color)(&P::volume_color)(&P::filter_color)(&P::specular_index)(&P::ior)(
      &P::custom_reflectivity)(&P::facing_reflectivity)(&P::glancing_reflectivity)(&P::reflectivity)(
      &P::outer_index)(&P::specular_roughness)(&P::anisotropy_u)(&P::anisotropy_v)(&P::reflection_glossiness)(
      &P::roughness)(&P::diffuse_amount)(&P::gloss_lobe_weight)(&P::gloss_lobe_exponent)(&P::anisotropy_rotation)(
      &P::lacquer_thickness)(&P::reflection_cutoff)(&P::refraction_cutoff)(&P::glossy_samples)(&P::volume_range)(
      &P::color_temperature)(&P::luminance)(&P::light_emitting)(&P::ao_max_distance)(&P::ao_factor)(
      &P::ambient_occlusion)(&P::reflection_max_raydepth)(&P::refraction_max_raydepth)(&P::ao_number_of_samples)(
      &P::fixed_anisotropy_frame)(&P::transparency)(&P::thin_wall)(&P::flag_b)(&P::visible_in_reflections)
      .Check();
}

TEST(WireOrder, TextureMapAfterBothMapBlocks) {
  using T = oi::Maps::Texture2D;
  using C = oi::MapCommon;
  using C2 = oi::MapCommon2;
  using V = oi::Maps::TextureCurves;
  // The address is position 1, the seventeen fields of mapCommon take 2 to 18 and the six of
  // mapCommon2 take 19 to 24, so fileName is written from position 25.
  FieldOrder<T>()(&oi::Addressable::address)
      .In(&oi::Map::mapCommon, &C::mapInt1, &C::mapInt2, &C::environmentMapping, &C::coordinateSource, &C::channel,
          &C::channelCheck, &C::transformAboutOrigin, &C::uvwOffset, &C::uvwScale, &C::uvwRotation, &C::mirrorU,
          &C::mirrorV, &C::tileU, &C::tileV, &C::blur, &C::blurOffset, &C::coordinatePlane)
      .In(&oi::Map::mapCommon2, &C2::uvNoise, &C2::uvNoiseAnimate, &C2::uvNoiseAmount, &C2::uvNoiseLevels,
          &C2::uvNoiseSize, &C2::uvNoisePhase)(&T::fileName)(&T::filtering)(&T::monoSource)(&T::rgbSource)(
          &T::alphaSource)(&T::noPremultiply)(&T::cropEnabled)(&T::cropMode)(&T::cropU)(&T::cropV)(&T::cropWidth)(
          &T::cropHeight)(&T::cropFlag)(&T::cropValue)
      .In(&T::curves, &V::invert, &V::clamp, &V::alphaFromRgb, &V::useTables, &V::perChannel, &V::outputAmount,
          &V::rgbOffset, &V::rgbLevel, &V::curvesValue, &V::redTable, &V::greenTable, &V::blueTable, &V::monoTable)(
          &T::outsideColour)
      .Check();
}

// The address and colour take positions 1 and 2, the nine shadow settings 3 to 11, the untouched
// rectangle 12 and the samples 13.
TEST(WireOrder, SpotLightBlocks) {
  using S = oi::SpotLight;
  using C = oi::LightCommon;
  using W = oi::LightShadow;
  using K = oi::LightCone;
  // The shape stays the zero rectangle: alternative 0 and three zero sizes before its samples.
  FieldOrder<S>()(&oi::Addressable::address)(&S::colour)
      .In(&S::shadowSettings, &C::castShadows, &C::castShadowsExtra, &C::shadowTint, &C::shadowDensity,
          &C::tintVisibility, &C::commonValue1, &C::commonValue2, &C::shadowRayFlag, &C::commonFlag2)
      .Untouched(Builder().Put<std::int32_t>(0).Put(0.0f).Put(0.0f).Put(0.0f).Done())
      .In(&S::shape, &oi::LightShape::samples)
      .In(&S::lightFlags, &W::shadowValue1, &W::shadowValue2, &W::diffuseEnabled, &W::specularEnabled, &W::shadowFlag)
      .In(&S::cone, &K::innerCone, &K::outerCone, &K::lightOutsideCone, &K::coneShape, &K::coneAspect,
          &K::smoothFalloff)
      .Check();
}

TEST(WireOrder, SkyLightBody) {
  using B = oi::SkyBody;
  // The body ends in eleven bytes that stay at their defaults: two zero floats and the bytes 1, 1
  // and 0. A changed default therefore fails here too.
  FieldOrder<oi::SkyLight>()(&oi::Addressable::address)
      .In(&oi::SkyLight::sky, &B::skyVector, &B::skyScale, &B::skyKind, &B::skyColour, &B::skyCastShadows,
          &B::skySamples, &B::skySampleSplit, &B::skyValue, &B::reflectedEnvironment)
      .Untouched(Builder().Put(0.0f).Put(0.0f).Raw({1, 1, 0}).Done())
      .Check();
}

TEST(WireOrder, CameraValues) {
  using C = oi::Camera;
  // The four distances at the end take positions 13 to 16, so near and far cannot trade places
  // unnoticed.
  FieldOrder<C>()(&oi::Addressable::address)(&C::position)(&C::up)(&C::direction)(&C::imagePlaneUnit)(
      &C::imagePlaneWidth)(&C::imagePlaneHeight)(&C::imagePlaneDepth)(&C::xOffset)(&C::yOffset)(&C::scale)(&C::mode)(
      &C::depthNear)(&C::depthFar)(&C::clipNear)(&C::clipFar)
      .Check();
}

// Every member of the light blocks, for the lights that place them differently.
template <class M>
FieldOrder<M>& Common(FieldOrder<M>& order, oi::LightCommon M::*block) {
  using C = oi::LightCommon;
  // The steps are stored in the order that was passed in, and the same object is returned, so a
  // caller may chain on the result or ignore it.
  return order.In(block, &C::castShadows, &C::castShadowsExtra, &C::shadowTint, &C::shadowDensity, &C::tintVisibility,
                  &C::commonValue1, &C::commonValue2, &C::shadowRayFlag, &C::commonFlag2);
}

template <class M>
FieldOrder<M>& Contribution(FieldOrder<M>& order, oi::LightShadow M::*block) {
  using W = oi::LightShadow;
  return order.In(block, &W::shadowValue1, &W::shadowValue2, &W::diffuseEnabled, &W::specularEnabled,
                  &W::shadowFlag);
}

// A default rectangle shape: alternative 0 and three zero sizes, then its samples set.
template <class M>
FieldOrder<M>& Shape(FieldOrder<M>& order, oi::LightShape M::*block) {
  // Uses up two positions, one for the untouched rectangle and one for the samples.
  return order.Untouched(Builder().Put<std::int32_t>(0).Put(0.0f).Put(0.0f).Put(0.0f).Done())
      .In(block, &oi::LightShape::samples);
}

// The three lights share their blocks but arrange them differently. The point light has its shape
// after the shadow settings and flags, the portal light has it before them, and the directional
// light has none and ends with the cone.
TEST(WireOrder, PointPortalAndDirectionalLightBlocks) {
  {
    SCOPED_TRACE("PointLight");
    using L = oi::PointLight;
    // A named object lets the helpers add their steps in separate statements, whose order is the
    // order on the wire.
    FieldOrder<L> order;
    order(&oi::Addressable::address)(&L::oneSided)(&L::colour);
    Common(order, &L::shadowSettings);
    Contribution(order, &L::lightFlags);
    Shape(order, &L::shape)(&L::iesProfile).Check();
  }
  {
    SCOPED_TRACE("PortalLight");
    using L = oi::PortalLight;
    FieldOrder<L> order;
    order(&oi::Addressable::address)(&L::colour)(&L::intensity);
    Shape(order, &L::shape);
    Common(order, &L::shadowSettings);
    Contribution(order, &L::lightFlags).Check();
  }
  {
    SCOPED_TRACE("DirectionalLight");
    using L = oi::DirectionalLight;
    using K = oi::LightCone;
    FieldOrder<L> order;
    order(&oi::Addressable::address)(&L::colour);
    Common(order, &L::shadowSettings);
    Contribution(order, &L::lightFlags)
        .In(&L::cone, &K::innerCone, &K::outerCone, &K::lightOutsideCone, &K::coneShape, &K::coneAspect,
            &K::smoothFalloff)
        .Check();
  }
}

// Messages whose neighbouring fields share a type, where a swap keeps the size and, at the
// defaults, often the bytes too.
TEST(WireOrder, NeighboursOfOneTypeKeepTheirPlaces) {
  namespace m = oi::Materials;
  {
    // Check makes its comparison on one line that every message shares, so the trace is what tells
    // which message failed.
    SCOPED_TRACE("SetParent: parent first");
    // The parent gets position 1 and the child 2, so a message written child first would show 2
    // ahead of 1.
    FieldOrder<oi::SetParent>()(&oi::SetParent::parent)(&oi::SetParent::child).Check();
  }
  {
    SCOPED_TRACE("SetMap");
    using S = oi::SetMap;
    FieldOrder<S>()(&S::address)(&S::slot)(&S::map)(&S::amount).Check();
  }
  {
    SCOPED_TRACE("Plane");
    using P = oi::Plane;
    FieldOrder<P>()(&oi::Addressable::address)(&P::normal)(&P::distance)(&P::boundsMin)(&P::boundsMax).Check();
  }
  {
    SCOPED_TRACE("SectionPlane");
    using P = oi::SectionPlane;
    FieldOrder<P>()(&oi::Addressable::address)(&P::a)(&P::b)(&P::c)(&P::d).Check();
  }
  {
    SCOPED_TRACE("DoubleSided");
    using D = m::DoubleSided;
    FieldOrder<D>()(&oi::Addressable::address)(&D::frontMaterial)(&D::backMaterial).Check();
  }
  {
    SCOPED_TRACE("MatteShadow");
    using D = m::MatteShadow;
    FieldOrder<D>()(&oi::Addressable::address)(&D::opaqueAlpha)(&D::receiveShadows)(&D::shadowAlpha)(
        &D::shadowTransparency)(&D::shadowColour)(&D::matteFlag1)(&D::matteFlag2)(&D::matteFlag3)
        .Check();
  }
  {
    SCOPED_TRACE("Chalk");
    using D = m::Chalk;
    FieldOrder<D>()(&oi::Addressable::address)(&D::colour)(&D::aoSamples)(&D::aoMaxDistance)(&D::aoFactor).Check();
  }
  {
    SCOPED_TRACE("GlobalLightAttributes");
    using G = oi::GlobalLightAttributes;
    // From here on the orders begin with the message's own first field and not with an address, so
    // lightScale is position 1, lightColour 2 and lightColour2 3.
    FieldOrder<G>()(&G::lightScale)(&G::lightColour)(&G::lightColour2).Check();
  }
  {
    SCOPED_TRACE("GlobalBackgroundAttributes");
    using G = oi::GlobalBackgroundAttributes;
    FieldOrder<G>()(&G::colour)(&G::multiplier)(&G::useMap)(&G::mapAddress).Check();
  }
  {
    SCOPED_TRACE("ExposureControl");
    using E = oi::ExposureControl;
    FieldOrder<E>()(&E::toneMappingEnabled)(&E::exposure)(&E::affectsBackground)(&E::autoExposureEnabled)(
        &E::whitePointCCT)(&E::toneMapperType)(&E::middleGrey)(&E::saturation)(&E::contrast)
        .Check();
  }
  {
    SCOPED_TRACE("GIOptions");
    using G = oi::GIOptions;
    FieldOrder<G>()(&G::gIEnabled)(&G::finalGatherOff)(&G::numPhotons)(&G::numPhotonPaths)(&G::giSubsampling)(
        &G::giClamping)
        .Check();
  }
  {
    SCOPED_TRACE("OcclusionOptions");
    using O = oi::OcclusionOptions;
    FieldOrder<O>()(&O::samples)(&O::maxDistance)(&O::factor).Check();
  }
  {
    SCOPED_TRACE("TraceOptions");
    using T = oi::TraceOptions;
    FieldOrder<T>()(&T::rayDepth)(&T::rayBias)(&T::minSamples)(&T::maxSamples)(&T::contrastThreshold)(
        &T::glossySamplesMultiplier)(&T::autoUpdate)(&T::tiled)(&T::sampleMemoryMode)(&T::meltAllocation)(
        &T::facingDecidesInside)(&T::alwaysRetrace)
        .Check();
  }
  {
    SCOPED_TRACE("ImageOptions");
    using I = oi::ImageOptions;
    FieldOrder<I>()(&I::width)(&I::height)(&I::outputPath).Check();
  }
  {
    SCOPED_TRACE("SaveImageAs");
    using S = oi::SaveImageAs;
    FieldOrder<S>()(&S::path)(&S::alpha)(&S::exitAfterSave)(&S::continueApplying).Check();
  }
  {
    SCOPED_TRACE("MakeMovie");
    using M = oi::MakeMovie;
    // The denominator goes out before the numerator: with the path at 1, they get 2 and 3.
    FieldOrder<M>()(&M::path)(&M::frameRateDenominator)(&M::frameRateNumerator)(&M::frames).Check();
  }
}

// The two map blocks at their defaults, between the address and a map's own fields.
wire::Bytes DefaultMapBlocks() {
  // The values follow the order that the texture test lists for mapCommon and mapCommon2, and come
  // to 74 and 18 bytes. A new or changed default in either block has to be repeated here, or the
  // map tests below fail together.
  Builder b;
  for (int i = 0; i < 5; ++i) b.Put<std::int32_t>(0);
  b.Raw({0, 0});
  // Three components each for offset, scale and rotation; the scale is 1 by default and the others
  // are 0.
  for (const float v : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) b.Put(v);
  b.Raw({0, 0, 0, 0}).Put(0.0f).Put(0.0f).Put<std::int32_t>(0);
  b.Raw({0, 0}).Put(0.0f).Put<std::int32_t>(0).Put(0.0f).Put(0.0f);
  return b.Done();
}

TEST(WireOrder, MapFieldsFollowTheMapBlocks) {
  namespace p = oi::Maps;
  // The blocks count as one step however many bytes they hold, so a map's first own field is
  // position 3, after the address at 1 and the blocks at 2.
  const wire::Bytes blocks = DefaultMapBlocks();
  {
    SCOPED_TRACE("Checker");
    using M = p::Checker;
    FieldOrder<M>()(&oi::Addressable::address).Untouched(blocks)(&M::colour1)(&M::colour2)(&M::softness).Check();
  }
  {
    SCOPED_TRACE("Noise");
    using M = p::Noise;
    // The high threshold comes before the low one, at positions 8 and 9.
    FieldOrder<M>()(&oi::Addressable::address).Untouched(blocks)(&M::colour1)(&M::colour2)(&M::phase)(&M::size)(
        &M::levels)(&M::thresholdHigh)(&M::thresholdLow)(&M::noiseKind)
        .Check();
  }
  {
    SCOPED_TRACE("Mix");
    using M = p::Mix;
    FieldOrder<M>()(&oi::Addressable::address).Untouched(blocks)(&M::mixAmount)(&M::lower)(&M::upper)(&M::useCurve)(
        &M::colour1)(&M::colour2)
        .Check();
  }
  {
    SCOPED_TRACE("Exponential");
    using M = p::Exponential;
    FieldOrder<M>()(&oi::Addressable::address).Untouched(blocks)(&M::multiplier)(&M::base)(&M::exponent).Check();
  }
  {
    SCOPED_TRACE("Sky");
    using M = p::Sky;
    // The zenith and azimuth follow the flag sunAnglesGiven, at positions 10 and 11, and go out
    // whatever the flag says.
    FieldOrder<M>()(&oi::Addressable::address).Untouched(blocks)(&M::latitude)(&M::siteValue)(&M::timeOfDay)(
        &M::dayOfYear)(&M::standardMeridian)(&M::turbidity)(&M::sunAnglesGiven)(&M::sunZenith)(&M::sunAzimuth)(
        &M::sunDiscSize)(&M::colour)(&M::skyIntensity)(&M::sunIntensity)
        .Check();
  }
  {
    SCOPED_TRACE("SketchUpBackground");
    using M = p::SketchUpBackground;
    FieldOrder<M>()(&oi::Addressable::address).Untouched(blocks)(&M::colour)(&M::skyColour)(&M::groundColour).Check();
  }
}

}  // namespace
