require_relative "helper"
require "fiddle"
require "open3"
require "rbconfig"

load_module

class RegistrationTest < Minitest::Test
  X = Corvane::RubyExtension

  INSTANCE_METHODS = {
    GetRenderStatusMessage: 0, CorvaneGetTextureCachePath: 1, CorvaneGetLocalProductPath: 0,
    CorvaneGetVintroCachePath: 0, CorvaneSendFilterSettings: 1, CorvaneInitialise: 0, CorvaneDisconnect: 0,
    CorvaneClearScene: 0, CorvaneSendCamera: 1, CorvaneSendRenderResolution: 2, CorvaneSetTransform: 2,
    CorvaneCommit: 0, CorvaneGetNextItemID: 0, CorvaneGetBuildVersion: 0, CorvaneIsConnected: 0,
    CorvaneSaveRenderedImageAs: 3, CorvaneDeleteNode: 1, CorvaneSetTraceOptions: 1, CorvaneSetParent: 2,
    CorvaneSendPurgeCacheFile: 1, CorvaneSetExposureControlSettings: 1, CorvaneSetGammaSettings: 1,
    CorvaneSetGIOptions: 1, CorvaneCancelRender: 0, CorvaneSetInputGamma: 1, CorvaneSetInterfacePath: 1,
    CorvaneMakeMovie: 4
  }.freeze

  MODULE_FUNCTIONS = {
    ApplicationTemporaryDirectory: 0, GetCommonAppDataPath: 0, InstallationPath: 0, CorvaneFileExist: 1,
    Require: 1, MakeDirectory: 1, MD5Transform: 1, ExportSectionPlane: 2, ActivateSectionPlane: 1,
    SetSectionPlanesEnabled: 1, IsCorvaneRunning: 0, MovieFileType: 0
  }.freeze

  def test_kinds_and_argument_counts_follow_the_table
    INSTANCE_METHODS.each do |name, count|
      assert X.method_defined?(name), name
      assert_equal count, X.instance_method(name).arity, name
      refute X.respond_to?(name), "#{name} is no module function"
    end
    MODULE_FUNCTIONS.each do |name, count|
      assert X.respond_to?(name), name
      assert_equal count, X.method(name).arity, name
      refute X.method_defined?(name), "#{name} is no instance method"
    end
  end

  def test_a_wrong_argument_count_raises_before_the_body
    assert_raises(ArgumentError) { X.MD5Transform }
    assert_raises(ArgumentError) { X.ExportSectionPlane([0, 0, 1, 0]) }
    user = Object.new.extend(X)
    assert_raises(ArgumentError) { user.CorvaneSetParent(1) }
    assert_raises(NoMethodError) { X.CorvaneCommit }
  end

  def test_init_again_leaves_one_module
    library = Fiddle.dlopen($LOADED_FEATURES.find { |f| f.end_with?("#{MODULE_NAME}.so") })
    submodule = Corvane::RubyExtension
    # The interpreter calls an entry point holding its lock; Fiddle lets it go unless told not to.
    Fiddle::Function.new(library["Init_#{MODULE_NAME}"], [], Fiddle::TYPE_VOID, need_gvl: true).call
    assert_same submodule, Corvane::RubyExtension
    modules = Corvane.constants.select { |c| Corvane.const_get(c).is_a?(Module) && !(Corvane.const_get(c) <= Exception) }
    assert_equal %i[ColourCCT ColourHSB ColourRGB RubyExtension], modules.sort
    assert_equal "900150983cd24fb0d6963f7d28e17f72", X.MD5Transform("abc")
  end

  # Loads the module into a fresh interpreter, under the file name `file`, with `loader`.
  def run_ruby(file, loader, script)
    folder = File.join(SCRATCH, "link-#{file}-#{loader.hash}")
    FileUtils.mkdir_p(folder)
    File.symlink($LOADED_FEATURES.find { |f| f.end_with?("#{MODULE_NAME}.so") }, File.join(folder, "#{file}.so"))
    program = <<~RUBY
      require #{File.join(FIXTURES, "sketchup").inspect}
      module Corvane; LOADER_DIR = #{loader.inspect}; end
      $LOAD_PATH.unshift #{folder.inspect}
      #{script}
    RUBY
    Open3.capture2e(RbConfig.ruby, "-e", program)
  end

  def test_loads_under_another_init_name
    output, status = run_ruby("CorvaneRubyExtension251", make_loader_dir("other-name"),
                              'require "CorvaneRubyExtension251"; print Corvane::RubyExtension.MD5Transform("")')
    assert status.success?, output
    assert_equal "d41d8cd98f00b204e9800998ecf8427e", output
  end

  def test_a_missing_error_script_fails_the_load_after_the_earlier_groups
    script = <<~RUBY
      begin
        require #{MODULE_NAME.inspect}
      rescue LoadError
        print "load failed;"
      end
      print Corvane::RubyExtension.respond_to?(:MD5Transform), ";"
      print Corvane::RubyExtension.respond_to?(:IsCorvaneRunning)
    RUBY
    output, = run_ruby(MODULE_NAME, make_loader_dir("no-errors", error_classes: false), script)
    assert_equal "load failed;true;false", output
  end

  def test_an_undefined_error_class_raises_the_missing_constant_error
    loader = make_loader_dir("empty-errors")
    File.write(File.join(loader, "Corvane/Plugins/Corvane/CVErrorClasses.rb"), "")
    script = <<~RUBY
      require #{MODULE_NAME.inspect}
      begin
        Object.new.extend(Corvane::RubyExtension).CorvaneDeleteNode(1)
      rescue NameError => e
        print e.name
      end
    RUBY
    output, = run_ruby(MODULE_NAME, loader, script)
    assert_equal "CVIOError", output
  end
end
