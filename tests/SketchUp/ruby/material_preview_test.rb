require_relative "helper"
require File.join(FIXTURES, "materials")

# The preview renderer is the program itself, beside the modules in the build, run without a
# display.
ENV.delete("DISPLAY")
PROGRAM = File.expand_path("../corvane", ENV.fetch("CORVANE_MODULE_DIR"))
PREVIEW_LOADER = make_loader_dir("preview-loader", renderer: false)
PREVIEW_RENDERER_LINK = File.join(PREVIEW_LOADER, "Corvane/x64/8.0.0/corvane")
FileUtils.mkdir_p(File.dirname(PREVIEW_RENDERER_LINK))
File.symlink(PROGRAM, PREVIEW_RENDERER_LINK)

load_module(PREVIEW_LOADER)

# Material previews drawn by the hidden renderer into the rotating image files.
class MaterialPreviewTest < Minitest::Test
  X = Corvane::RubyExtension
  M = MaterialFixtures
  GAMMA = M.object(displayGamma: 2.2, inputGamma: 2.2, outputGamma: 2.2)
  PRIVATE = File.join(ENV.fetch("TMPDIR"), "com.kivoran.Corvane")
  NAME = /\A#{Regexp.escape(PRIVATE)}\/cvm#{Process.pid}v(\d)\.tmp\.jpg\z/

  def setup
    @user = Object.new.extend(X)
  end

  def teardown
    @user.CorvaneMaterialPreviewTerminate
  end

  def render(width = 12, height = 12, params = M.params(colour: M::HostColour.new(200, 60, 30)))
    @user.CorvaneMaterialPreviewRender(width, height, params, GAMMA)
  end

  # The process ids of this host's preview renderers.
  def preview_renderers
    Dir["/proc/[0-9]*"].select do |folder|
      state = File.read("#{folder}/stat").split(") ").last[0]
      state != "Z" && File.read("#{folder}/cmdline").split("\0").include?("zevovovor_#{Process.pid}")
    rescue SystemCallError
      false
    end.map { |folder| File.basename(folder).to_i }
  end

  def jpeg?(file)
    File.exist?(file) && File.binread(file, 3) == "\xFF\xD8\xFF".b
  end

  def counter(name)
    assert_match NAME, name
    name[NAME, 1].to_i
  end

  def test_without_a_preview_object_a_render_gives_nil_and_starts_nothing
    assert_nil render
    assert_nil @user.CorvaneGetMaterialPreviewFileName
    assert_empty preview_renderers
  end

  def test_a_resolution_that_is_no_16_bit_size_is_refused_before_the_renderer_starts
    @user.CorvaneMaterialPreviewInitialize
    [[0, 8], [8, 0], [70000, 8], [8, 70000], [-1, 8], [8.0, 8], ["8", 8], [nil, 8]].each do |width, height|
      error = assert_raises(Corvane::CVInvalidResolutionError, [width, height].inspect) { render(width, height) }
      assert_equal "Invalid resolution specified", error.message
    end
    assert_empty preview_renderers
  end

  def test_renders_reuse_one_renderer_and_each_writes_its_next_image
    @user.CorvaneMaterialPreviewInitialize
    assert_empty preview_renderers
    first = render
    eventually(60) { jpeg?(first) }
    renderers = preview_renderers
    assert_equal 1, renderers.size
    assert_equal first, @user.CorvaneGetMaterialPreviewFileName

    assert_equal 0o700, File.stat(PRIVATE).mode & 0o7777, "the images lie in the extension's private folder"

    second = render
    assert_equal (counter(first) + 1) % 10, counter(second)
    refute File.exist?(first), "the previous image is removed"
    eventually(60) { jpeg?(second) }
    assert_equal renderers, preview_renderers
  end

  def test_the_eleventh_render_comes_back_to_the_first_name
    @user.CorvaneMaterialPreviewInitialize
    names = Array.new(11) { render }
    names.each_cons(2) { |a, b| assert_equal (counter(a) + 1) % 10, counter(b) }
    assert_equal names.first, names.last
    assert_equal 1, preview_renderers.size
  end

  def test_the_preview_instance_has_its_own_texture_cache_folder_while_its_object_exists
    main = @user.CorvaneGetTextureCachePath(false)
    @user.CorvaneMaterialPreviewInitialize
    preview = @user.CorvaneGetTextureCachePath(true)
    assert preview.end_with?("/TextureCache/zevovovor_#{Process.pid}/"), preview
    assert Dir.exist?(preview)
    assert_equal main, @user.CorvaneGetTextureCachePath(1), "only true asks for the instance"
    @user.CorvaneMaterialPreviewTerminate
    assert_equal main, @user.CorvaneGetTextureCachePath(true)
  end

  def test_initialise_and_terminate_stop_the_renderer_of_the_object_they_drop
    @user.CorvaneMaterialPreviewInitialize
    render
    first = preview_renderers
    assert_equal 1, first.size
    @user.CorvaneMaterialPreviewInitialize
    assert_empty preview_renderers, "the replaced object stops its renderer"
    render
    assert_equal 1, preview_renderers.size
    refute_equal first, preview_renderers
    @user.CorvaneMaterialPreviewTerminate
    assert_empty preview_renderers
    assert_nil @user.CorvaneGetMaterialPreviewFileName
  end

  def test_only_the_first_backslash_of_the_name_becomes_a_slash
    temp = ENV["TMPDIR"]
    folder = File.join(SCRATCH, "a\\b\\c")
    FileUtils.mkdir_p(folder)
    ENV["TMPDIR"] = folder
    @user.CorvaneMaterialPreviewInitialize
    name = render
    assert_equal File.join(SCRATCH, "a/b\\c/com.kivoran.Corvane/cvm#{Process.pid}v"), name[0, name.rindex("v") + 1]
    assert_equal name, @user.CorvaneGetMaterialPreviewFileName
  ensure
    ENV["TMPDIR"] = temp
  end

  def test_a_renderer_that_cannot_start_fails_the_render
    File.unlink(PREVIEW_RENDERER_LINK)
    File.write(PREVIEW_RENDERER_LINK, "not a program\n")
    @user.CorvaneMaterialPreviewInitialize
    error = assert_raises(Corvane::CVIOError) { render }
    assert_equal "CorvaneMaterialPreviewRender error", error.message
    assert_empty preview_renderers
  ensure
    File.unlink(PREVIEW_RENDERER_LINK)
    File.symlink(PROGRAM, PREVIEW_RENDERER_LINK)
  end

  # [environment, folder made for another user, expected cause] of renders that cannot start.
  def unusable_folders
    runtime = File.join(SCRATCH, "r" * 100)
    temp = File.join(SCRATCH, "foreign-temp")
    socket = File.join(runtime, "com.kivoran.orvexinterface.zevovovor_#{Process.pid}")
    cases = [[{"XDG_RUNTIME_DIR" => runtime}, nil, "the socket path is longer than 107 bytes: #{socket}"]]
    return cases unless Process.euid.zero?
    cases + [
      [{"TMPDIR" => temp}, File.join(temp, "com.kivoran.Corvane"), "#{temp}/com.kivoran.Corvane is not the user's own folder"],
      [{"TMPDIR" => temp, "XDG_RUNTIME_DIR" => nil}, File.join(temp, "corvane-#{Process.uid}"),
       "#{temp}/corvane-#{Process.uid} is not the user's own folder"],
    ]
  end

  def test_a_render_that_cannot_use_its_folders_says_why
    saved = ENV.to_h.slice("XDG_RUNTIME_DIR", "TMPDIR")
    unusable_folders.each do |environment, foreign, cause|
      FileUtils.mkdir_p(environment.values.compact, mode: 0o700)
      if foreign
        Dir.mkdir(foreign, 0o700)
        File.chown(65534, 65534, foreign)
      end
      environment.each { |name, value| ENV[name] = value }
      @user.CorvaneMaterialPreviewInitialize
      error = assert_raises(Corvane::CVIOError, cause) { render }
      assert_equal "CorvaneMaterialPreviewRender error: #{cause}", error.message
      @user.CorvaneMaterialPreviewTerminate
      assert_empty preview_renderers, cause
    ensure
      saved.each { |name, value| ENV[name] = value }
      FileUtils.rm_rf(foreign) if foreign
    end
  end

  def test_other_ruby_threads_run_while_the_render_waits_for_the_renderer
    File.unlink(PREVIEW_RENDERER_LINK)
    File.write(PREVIEW_RENDERER_LINK, "#!/bin/sh\nsleep 1\nexec #{PROGRAM} \"$@\"\n")
    File.chmod(0o755, PREVIEW_RENDERER_LINK)
    @user.CorvaneMaterialPreviewInitialize
    ticks = 0
    ticker = Thread.new { loop { ticks += 1; sleep 0.01 } }
    sleep 0.05
    before = ticks
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    name = render
    waited = Process.clock_gettime(Process::CLOCK_MONOTONIC) - started
    during = ticks - before
    ticker.kill
    assert_operator waited, :>=, 0.9, "the render waited for the slow renderer"
    assert_operator during, :>=, 20, "the other thread ran #{during} times in #{waited} s"
    eventually(60) { jpeg?(name) }
  ensure
    ticker&.kill
    File.unlink(PREVIEW_RENDERER_LINK)
    File.symlink(PROGRAM, PREVIEW_RENDERER_LINK)
  end

  def test_a_mistyped_setting_raises_the_interpreters_error
    @user.CorvaneMaterialPreviewInitialize
    assert_raises(TypeError) { render(12, 12, M.params(opacity: "opaque")) }
    assert_empty preview_renderers
  end
end
