require_relative "helper"
require "open3"
require "rbconfig"

load_module

# The exporter's methods as the renderer decodes them (type index, then the fields).
class ExporterTest < Minitest::Test
  X = Corvane::RubyExtension
  FLT_MAX = "3.40282347e+38"

  def setup
    Sketchup.reset
    @renderer = RecordingRenderer.start
    @user = Object.new.extend(X)
    assert_equal false, @user.CorvaneInitialise
    assert @user.CorvaneIsConnected
  end

  def teardown
    @user.CorvaneDisconnect
    @renderer.stop
  end

  def object(variables)
    Object.new.tap { |o| variables.each { |name, value| o.instance_variable_set("@#{name}", value) } }
  end

  def transform(values) = object(values: values)

  # The messages after `first` up to EndOfData, once the disconnect has flushed them.
  def sent
    @user.CorvaneDisconnect
    @renderer.messages_until("37")[0..-2]
  end

  def test_connecting_to_a_running_renderer_shows_no_dialog_and_starts_nothing
    assert_empty Sketchup.dialogs
    assert X.IsCorvaneRunning
    assert_equal false, @user.CorvaneInitialise
    assert_equal [], sent
  end

  def test_scene_commands
    @user.CorvaneSetParent(5, 3)
    @user.CorvaneClearScene
    assert_equal 65536, @user.CorvaneGetNextItemID
    assert_equal 65537, @user.CorvaneGetNextItemID
    @user.CorvaneDeleteNode(-1)
    @user.CorvaneSetTransform(object(id: 4), transform((1..12).to_a))
    @user.CorvaneSendRenderResolution(640, 0)
    @user.CorvaneCancelRender
    @user.CorvaneSendPurgeCacheFile("/p/t\u00e9.png")
    @user.CorvaneSaveRenderedImageAs("/tmp/x.png", nil, false)
    @user.CorvaneMakeMovie("/m.wmv", 1, 25, ["a.png", "b.png"])
    # The renderer's queue lets the cancel overtake the rest.
    assert_equal ["47", "23 3 5", "21", "34 -1", "26 4 1 2 3 4 5 6 7 8 9 10 11 12", '38 640 0 ""',
                  "46 \"/p/t\u00e9.png\"", '45 "FinalImageTime (/tmp/x.png)"', '44 "/tmp/x.png" 1 0 0',
                  '48 "/m.wmv" 1 25 [ "a.png" "b.png" ]'], sent
  end

  def test_commit_flushes_and_the_renderer_status_comes_back
    @user.CorvaneCommit
    assert_equal ["35"], @renderer.messages_until("35")
    assert_equal "Committed 1", eventually { @user.GetRenderStatusMessage == "Committed 1" && "Committed 1" }
  end

  def test_camera_at_ninety_degrees_in_one_flush
    matrix = transform([9, 9, 9, 1, 0, 0, 0, -1, 0, 3, 4, 5])
    @user.CorvaneSendCamera(object(cameraMatrix: matrix, aspectRatio: 1.5, fov: 90.0, id: 7, xOffset: 0.25,
                                   yOffset: -0.5, scale: 2.0, mode: :cvPerspectiveProjection))
    batch = eventually { @renderer.batches.find { |b| b.first&.start_with?("6 ") } }
    assert_equal ["6 7 3 4 5 1 0 0 0 -1 0 1 3 2 1 0.25 -0.5 2 0 0 #{FLT_MAX} 0 #{FLT_MAX}", "30 7", "23 0 7"], batch
    @user.CorvaneSendCamera(object(cameraMatrix: matrix, aspectRatio: 1.0, fov: 90.0, id: 8, xOffset: 0,
                                   yOffset: 0, scale: 1, mode: :cvOrthographicProjection))
    assert_match(/\A6 8 .* 1 2 2 1 0 0 1 1 0 /, @renderer.messages_until("23 0 8")[-3])
  end

  def test_settings
    @user.CorvaneSetTraceOptions(object(rayDepth: 5, minSamples: 1.0, maxSamples: 4, contrastThreshold: 0.02,
                                        glossySamplesMultiplier: 2, updateMode: :Auto, meltAllocation: 0))
    @user.CorvaneSetTraceOptions(object(rayDepth: 5, minSamples: 1.0, maxSamples: 4, contrastThreshold: 0.02,
                                        glossySamplesMultiplier: 2, updateMode: :Tiled, meltAllocation: 64))
    exposure = {toneMapperType: 0, exposureBrightness: 1.5, affectsBackground: nil, autoExposureEnabled: false,
                whitePointCCT: 6500, middleGrey: 0.18, saturation: 1, contrast: 1.25}
    @user.CorvaneSetExposureControlSettings(object(exposure))
    @user.CorvaneSetExposureControlSettings(object(exposure.merge(toneMapperType: 2)))
    @user.CorvaneSetGammaSettings(object(inputGamma: 2.2, outputGamma: 1.8, displayGamma: 2.0))
    gi = {gIEnabled: nil, numPhotons: 100, numPhotonPaths: 1000, giSubsampling: 4, giClamping: nil}
    @user.CorvaneSetGIOptions(object(gi))
    @user.CorvaneSetGIOptions(object(gi.merge(gIEnabled: false, giClamping: 0.0)))
    @user.CorvaneSendFilterSettings(object(filter_type: :box, filter_size: 1.5))
    @user.CorvaneSendFilterSettings(object(filter_type: :lanczos, filter_size: 2))
    threshold = "0.0199999996 0.0199999996 0.0199999996 1"
    assert_equal ["42 5 0 1 4 #{threshold} 2 1 0 2 0 0 1", "42 5 0 1 4 #{threshold} 2 0 1 2 64 0 0",
                  "33 1 -1.5 1 0 6500 0 0.180000007 1 1.25", "33 0 -1.5 1 0 6500 0 0.180000007 1 1.25",
                  "43 1 2.20000005 1.79999995 2", "40 1 0 100 1000 4 -", "40 0 0 100 1000 4 0",
                  "22 0 1.5", "22 3 2"], sent
  end

  def test_section_planes
    X.ExportSectionPlane([0, 0, 1, -5], 7)
    X.ActivateSectionPlane(7)
    X.SetSectionPlanesEnabled(1)
    X.SetSectionPlanesEnabled(true)
    assert_equal ["51 7 0 0 1 -5", "52 7", "53 0", "53 1"], sent
  end

  def test_after_the_renderer_closed
    @renderer.stop
    eventually { !@user.CorvaneIsConnected }
    assert_nil @user.CorvaneSetParent(5, 3)
    assert_nil @user.CorvaneCommit
    assert_equal "Delete node error", assert_raises(Corvane::CVIOError) { @user.CorvaneDeleteNode(1) }.message
    assert_equal "Error activating section plane", assert_raises(Corvane::CVIOError) { X.ActivateSectionPlane(1) }.message
  end

  def test_ruby_exiting_while_connected_ends_the_transfer_and_leaves_the_renderer_running
    @user.CorvaneDisconnect
    program = <<~RUBY
      require #{File.join(FIXTURES, "sketchup").inspect}
      module Corvane; LOADER_DIR = #{Corvane::LOADER_DIR.inspect}; end
      $LOAD_PATH.unshift #{ENV.fetch("CORVANE_MODULE_DIR").inspect}
      require #{MODULE_NAME.inspect}
      user = Object.new.extend(Corvane::RubyExtension)
      print user.CorvaneInitialise
      user.CorvaneDeleteNode(12)
    RUBY
    output, status = Open3.capture2e(RbConfig.ruby, "-e", program)
    assert status.success?, output
    assert_equal "false", output
    assert_equal ["37", "34 12", "37"], @renderer.messages_until("37").last(3)
    assert_equal false, @user.CorvaneInitialise
    # The child's transfer already ends with EndOfData: wait for this one's own.
    before = @renderer.messages.size
    @user.CorvaneDeleteNode(13)
    @user.CorvaneDisconnect
    fresh = eventually { (m = @renderer.messages[before..]) && m.last == "37" && m }
    assert_equal ["34 13", "37"], fresh.last(2)
  end
end
