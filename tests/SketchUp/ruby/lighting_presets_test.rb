require_relative "helper"

load_module
require File.join(FIXTURES, "host_model")

# The lighting presets as the renderer decodes them.
class LightingPresetsTest < Minitest::Test
  X = Corvane::RubyExtension

  def setup
    @renderer = RecordingRenderer.start
    @user = Object.new.extend(X)
    @user.CorvaneInitialise
    @user.CorvaneClearScene
  end

  def teardown
    @user.CorvaneDisconnect
    @renderer.stop
  end

  def presets(**changes)
    values = {sun_direction: Geom::Vector3d.new(0, 3, 4), dark: 45, light: 30, shadows_on: false, dl_id: 11, sl_id: 4,
              bgColor: Sketchup::Color.new(0, 51, 255), bgMultiplier: 1.5, drawSky: true,
              skyColor: Sketchup::Color.new(255, 0, 0), drawGround: false, groundColor: nil, IBL_file: "",
              IBL_rotation: 90, numSkylightSample: 16, skylightUseVisibilitySampler: false, bgFile: "", ibl_id: 12,
              su_bg_id: 13, physical_sky_id: 14, shadows_on_ground_plane: true, ground_plane_material_id: 15,
              ground_plane_id: 16, transparent_chalk: false, ao_distance: 2.5, chalkRender_id: 17,
              physical_sky_sundisc_size: 90, physical_sky_sun_intensity_multiplier: 0.5,
              physical_sky_intensity_multiplier: 0.25, physical_sky_turbidity: 2}.merge(changes)
    Object.new.tap { |o| values.each { |name, value| o.instance_variable_set("@#{name}", value) } }
  end

  def sent
    @user.CorvaneDisconnect
    messages = @renderer.messages_until("37")[0..-2]
    messages[messages.index("21") + 1..]
  end

  def types(messages) = messages.map { |m| m.split.first }

  # The sky light's intensity, after its address and its vector.
  def sky_intensity(messages) = Float(messages.find { |m| m.start_with?("10 ") }.split[5])

  NO_GROUND_NO_CHALK = ["34 16", "34 15", "34 17"].freeze

  def test_sketchup_sunlight_and_background
    @user.CorvaneSendLightingPresets(presets)
    messages = sent
    assert_equal %w[9 23 26 64 10 23 25 32 34 34 34], types(messages)
    sun = messages[0].split
    assert_equal %w[11 30 30 30 1 0], sun[1, 6], "colour from the light level, no shadows"
    assert_equal ["3.40282347e+38"] * 2, sun[-6, 2], "the range pair"
    assert_equal "23 0 11", messages[1]
    assert_match(/\A26 11 /, messages[2])
    assert_match(/\A64 13 0 3 4 /, messages[3])
    # The background colour, the sky colour drawn, the ground not.
    assert_match(/ 0 0.200000018 1 1 1 0 0 1 -\z/, messages[3])
    assert_equal "32 0 0 0 1 1.5 1 13", messages[7]
    skylight = messages[4].split
    assert_equal ["4", "0", "0", "0", "20", "1", "1", "1", "1", "1", "1", "16", "0", "0", "1", "0", "0", "1", "0", "0"],
                 skylight.drop(1)
    assert_equal ["23 0 4", "25 4 0 - 1"], messages[5, 2]
    assert_equal NO_GROUND_NO_CHALK, messages.last(3)
  end

  def test_no_sky_with_the_lighting_environment
    @user.CorvaneSendLightingPresets(presets(IBL_file: "NO_SKY", bgFile: "USE_LIGHTING_ENVIRONMENT"))
    assert_equal ["34 4", "34 11", "32 0 0 0 1 1.5 0 0", *NO_GROUND_NO_CHALK], sent
  end

  def test_chalk_render_with_the_lighting_environment
    @user.CorvaneSendLightingPresets(presets(IBL_file: "USE_CHALK_RENDER", bgFile: "USE_LIGHTING_ENVIRONMENT",
                                             transparent_chalk: true))
    assert_equal ["34 4", "34 11", "32 0.5 0.5 0.5 1 1.5 0 0", "34 16", "34 15", "17 17 1 1 1 1 16 2.5 1", "49 17 0"],
                 sent
  end

  def test_an_environment_image_and_the_physical_sky_light_the_sky_along_the_darkness_curve
    @user.CorvaneSendLightingPresets(presets(IBL_file: "/env/sky.hdr", bgFile: "USE_LIGHTING_ENVIRONMENT"))
    @user.CorvaneSendLightingPresets(presets(IBL_file: "USE_PHYSICAL_SKY", bgFile: "USE_LIGHTING_ENVIRONMENT"))
    messages = sent
    image, physical = messages.slice_before { |m| m.start_with?("63 ") }.to_a
    assert_equal %w[55 34 10 23 25 32 34 34 34], types(image)
    assert_match(/\A55 12 0 1 1 0 0 0 1 0.25 0 0 -1 1 1 /, image[0])
    assert_includes image[0], '"/env/sky.hdr"'
    assert_in_delta 4.0, sky_intensity(image), 1e-5
    assert_equal ["25 4 0 12 1", "32 0 0 0 1 1.5 1 12"], image[4, 2]
    assert_equal %w[63 34 10 23 25 32 34 34 34], types(physical)
    # Turbidity 2, the sun's angles from (0, 3, 4), a disc of 90 degrees.
    assert_match(/ 2 1 0.643501103 1.57079637 1.57079637 0 0.200000018 1 1 0.25 0.5\z/, physical[0])
    assert_match(/\A63 14 0 0 1 /, physical[0])
    assert_in_delta 4.0, sky_intensity(physical), 1e-5
    assert_equal ["25 4 0 14 1", "32 0 0 0 1 1.5 1 14"], physical[4, 2]
  end

  def test_a_background_image_and_the_ground_plane
    @user.CorvaneSendLightingPresets(presets(bgFile: "/bg/back.png", shadows_on: 1))
    messages = sent
    assert_equal %w[9 23 26 55 10 23 25 32 16 4 27 28 23 23 34], types(messages)
    assert_match(/\A9 11 30 30 30 1 1 /, messages[0])
    assert_match(/\A55 65536 0 3 5 0 /, messages[3])
    assert_equal "32 0 0 0 1 1.5 1 65536", messages[7]
    assert_equal ["16 15 1 1 1 0 0 0 0 1 1 0 0", "4 16 0 0 1 -0.00100000005 -1000000 -1000000 -0.00200000009 " \
                  "1000000 1000000 -0.00100000005", "27 16 1", "28 16 15", "23 0 15", "23 0 16", "34 17"],
                 messages[8..]
    assert_equal 65537, @user.CorvaneGetNextItemID
  end

  def test_a_failed_send_raises_its_own_error
    @user.CorvaneDisconnect
    assert_equal "Send sunlight error",
                 assert_raises(Corvane::CVIOError) { @user.CorvaneSendLightingPresets(presets) }.message
    assert_raises(TypeError) { @user.CorvaneSendLightingPresets(presets(dark: nil)) }
  end
end
