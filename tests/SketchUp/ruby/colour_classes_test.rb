require_relative "helper"

load_module
require File.join(FIXTURES, "colour_classes")

# The conversions the module adds to the scripts' colour classes.
class ColourClassesTest < Minitest::Test
  RGB = Corvane::ColourRGB
  HSB = Corvane::ColourHSB
  CCT = Corvane::ColourCCT

  def user
    @user ||= Object.new.extend(Corvane::RubyExtension)
  end

  def teardown
    user.CorvaneSetInputGamma(1.0)
  end

  def rgb(colour) = [colour.red, colour.green, colour.blue]
  def hsb(colour) = [colour.hue, colour.saturation, colour.brightness]

  def test_rgb_to_hsb_gives_integers_with_pure_red_at_360
    {
      [255, 0, 0] => [360, 100, 100], [255, 255, 0] => [60, 100, 100], [0, 0, 255] => [240, 100, 100],
      [0, 255, 0] => [120, 100, 100], [128, 128, 128] => [0, 0, 50], [0, 0, 0] => [0, 0, 0],
      [255, 128, 0] => [30, 100, 100], [50.9, 25, 25] => [360, 50, 19]
    }.each do |channels, expected|
      converted = RGB.new(*channels).to_hsb
      assert_instance_of HSB, converted
      assert_equal expected, hsb(converted), channels.inspect
      assert(hsb(converted).all?(Integer))
    end
  end

  def test_hsb_to_rgb_truncates_and_goes_round_the_hue_circle
    {
      [360, 100, 100] => [255, 0, 0], [0, 100, 100] => [255, 0, 0], [120, 100, 50] => [0, 127, 0],
      [240, 100, 100] => [0, 0, 255], [30, 100, 100] => [255, 127, 0],
      # 80 x 0.01 in single precision is just below 0.8.
      [210, 60, 80] => [81, 142, 203],
      [0, 0, 100] => [255, 255, 255],
      [-120, 100, 100] => [0, 0, 255], [-360, 100, 100] => [255, 0, 0], [720, 100, 100] => [255, 0, 0]
    }.each do |channels, expected|
      converted = HSB.new(*channels).to_rgb
      assert_instance_of RGB, converted
      assert_equal expected, rgb(converted), channels.inspect
    end
  end

  def test_rgb_to_cct_by_the_isotemperature_lines
    {
      [255, 0, 0] => 1000.0,      # redder than the last line
      [0, 0, 255] => 13986.0,     # bluer than the first
      [0, 15, 25] => 13986.0,     # between the first two lines: about 182 000 K
      [255, 200, 150] => 4858.5,
      [200, 220, 255] => 7694.4,
      [255, 255, 0] => 3934.4
    }.each do |channels, kelvin|
      converted = RGB.new(*channels).to_cct
      assert_instance_of CCT, converted
      assert_instance_of Float, converted.cct
      assert_in_delta kelvin, converted.cct, 2, channels.inspect
    end
  end

  def test_a_grey_is_the_white_point_without_reading_its_channels_again
    [[0, 0, 0], [200, 200, 200]].each do |channels|
      grey = RGB.new(*channels)
      reads = 0
      grey.define_singleton_method(:red) { reads += 1; super() }
      assert_equal 6504.0, grey.to_cct.cct
      assert_equal 1, reads
    end
  end

  def test_rgb_to_cct_linearises_with_the_input_gamma
    user.CorvaneSetInputGamma(2.2)
    # (255, 200, 150) is warmer in linear light.
    assert_operator RGB.new(255, 200, 150).to_cct.cct, :<, 4000
  end

  def test_cct_to_rgb_from_the_black_body_clipped_and_under_the_input_gamma
    assert_equal [255, 251, 255], rgb(CCT.new(6504).to_rgb)
    red = rgb(CCT.new(1000.0).to_rgb)
    assert_equal [255, 0], red.values_at(0, 2)
    assert_in_delta 19, red[1], 1
    assert_equal red, rgb(CCT.new(500).to_rgb)
    user.CorvaneSetInputGamma(2.2)
    # The dim green channel is lifted, the clipped ones stay.
    assert_equal [255, 78, 0], rgb(CCT.new(1000.0).to_rgb)
  end

  def test_failed_arithmetic_raises_its_own_text_and_the_interpreters_errors_pass_through
    {
      -> { RGB.new(Float::NAN, 0, 0).to_hsb } => "Could not convert RGB to HSB.",
      -> { HSB.new(Float::NAN, 100, 100).to_rgb } => "Could not convert HSB to RGB.",
      -> { HSB.new(0, 100, Float::INFINITY).to_rgb } => "Could not convert HSB to RGB.",
      -> { CCT.new(Float::INFINITY).to_rgb } => "Could not convert CCT to RGB."
    }.each do |call, text|
      error = assert_raises(Corvane::CVUnknownException) { call.call }
      assert_equal text, error.message
    end
    assert_raises(TypeError) { RGB.new("red", 0, 0).to_hsb }
    assert_raises(TypeError) { CCT.new(nil).to_rgb }
    assert_raises(NoMethodError) { Class.new(RGB) { undef_method :blue }.new(1, 2, 3).to_cct }
    HSB.define_singleton_method(:new) { |*| raise IOError, "no colour" }
    assert_equal "no colour", assert_raises(IOError) { RGB.new(1, 2, 3).to_hsb }.message
  ensure
    HSB.singleton_class.remove_method(:new) if HSB.singleton_class.method_defined?(:new, false)
  end
end
