require_relative "helper"
require "etc"

load_module

# Methods without a renderer: conversions, error mapping, files and folders, digests.
class ConventionsTest < Minitest::Test
  X = Corvane::RubyExtension
  PLUGINS = File.join(Corvane::LOADER_DIR, "Corvane/Plugins")

  def user
    @user ||= Object.new.extend(X)
  end

  def test_md5_of_the_rfc_1321_suite
    {
      "" => "d41d8cd98f00b204e9800998ecf8427e",
      "a" => "0cc175b9c0f1b6a831c399e269772661",
      "abc" => "900150983cd24fb0d6963f7d28e17f72",
      "message digest" => "f96b697d7cb7938d525a2f31aaf161d0",
      ("a".."z").to_a.join => "c3fcd3d76192e4007dfb496cca67e13b",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789" => "d174ab98d277d9f5a5611c2c9f419d9f",
      "1234567890" * 8 => "57edf4a22be3c955ac49da2e2107b67a"
    }.each { |text, digest| assert_equal digest, X.MD5Transform(text), text }
  end

  def test_strings_end_at_their_first_zero_byte
    assert_equal X.MD5Transform("abc"), X.MD5Transform("abc\0def")
    assert X.CorvaneFileExist("#{PLUGINS}\0/missing")
  end

  def test_item_ids_count_from_zero_and_a_clear_without_connection_keeps_them
    assert_equal 0, user.CorvaneGetNextItemID
    assert_nil user.CorvaneClearScene
    assert_equal 1, user.CorvaneGetNextItemID
  end

  def test_build_version_and_movie_type
    assert_match(/\A[0-9a-f]{10}\z/, user.CorvaneGetBuildVersion)
    assert_equal "wmv", X.MovieFileType
  end

  def test_status_text_is_empty_before_any_connection
    assert_equal "", user.GetRenderStatusMessage
  end

  def test_commands_without_a_connection
    refute user.CorvaneIsConnected
    # Those that only act on a connection do nothing.
    transform = Struct.new(:values).new((1..12).to_a)
    transform.instance_variable_set(:@values, (1..12).to_a)
    node = Object.new.tap { |o| o.instance_variable_set(:@id, 3) }
    [-> { user.CorvaneCommit }, -> { user.CorvaneSendRenderResolution(640, 0) },
     -> { user.CorvaneSetTransform(node, transform) }, -> { user.CorvaneSetParent(5, 3) },
     -> { user.CorvaneDisconnect }].each { |call| assert_nil call.call }
    # The others raise their own text.
    {
      -> { user.CorvaneDeleteNode(1) } => "Delete node error",
      -> { user.CorvaneCancelRender } => "CorvaneCancelRender error",
      -> { user.CorvaneSendPurgeCacheFile("/t.png") } => "CorvaneSendPurgeTextureCacheFile error",
      -> { user.CorvaneSaveRenderedImageAs("/x.png", true, false) } => "Save rendered image error",
      -> { user.CorvaneMakeMovie("/m.wmv", 1, 25, []) } => "Make movie error",
      -> { X.ExportSectionPlane([0, 0, 1, -5], 7) } => "Error exporting section plane",
      -> { X.ActivateSectionPlane(7) } => "Error activating section plane",
      -> { X.SetSectionPlanesEnabled(true) } => "Error enabling section planes"
    }.each do |call, text|
      error = assert_raises(Corvane::CVIOError) { call.call }
      assert_equal text, error.message
    end
    filter = Object.new.tap do |f|
      f.instance_variable_set(:@filter_type, :box)
      f.instance_variable_set(:@filter_size, 1.5)
    end
    assert_equal "IO Error when sending filter command",
                 assert_raises(Corvane::CVIOError) { user.CorvaneSendFilterSettings(filter) }.message
  end

  def test_bad_arguments
    [[70000, 480], [-1, 480], [640.0, 480], [640, nil]].each do |width, height|
      error = assert_raises(Corvane::CVInvalidResolutionError) { user.CorvaneSendRenderResolution(width, height) }
      assert_equal "Invalid resolution specified", error.message
    end
    [[0, 0, 1], [0, 0, 1, 2, 3]].each do |plane|
      error = assert_raises(Corvane::CVSectionPlaneError) { X.ExportSectionPlane(plane, 7) }
      assert_equal "SectionPlane is not a 4-coefficient array", error.message
    end
    assert_raises(TypeError) { X.ExportSectionPlane({a: 1}, 7) }
    assert_raises(TypeError) { user.CorvaneSaveRenderedImageAs(:path, true, false) }
    assert_raises(TypeError) { user.CorvaneMakeMovie("/m.wmv", 1, 25, "frames") }
    assert_raises(TypeError) { X.MD5Transform(42) }
  end

  def test_installation_path_is_the_loader_folder_as_written
    assert_equal PLUGINS, X.InstallationPath
  end

  def test_require_loads_each_script_once
    Sketchup.reset
    assert_equal true, X.Require("Corvane/hello")
    assert_nil X.Require("Corvane/hello")
    assert_equal [File.join(PLUGINS, "Corvane/hello.rb")], Sketchup.loads
    assert_equal 1, $hello_loads
    X.Require("Corvane/both")
    assert_equal File.join(PLUGINS, "Corvane/both.rbs"), Sketchup.loads.last
    # Letter case makes another path; the host's own error reaches the script.
    assert_raises(LoadError) { X.Require("Corvane/HELLO") }
    assert_equal File.join(PLUGINS, "Corvane/HELLO.rb"), Sketchup.loads.last
    error = assert_raises(ScriptError) { X.Require("Corvane/broken") }
    assert_equal "broken on purpose", error.message
    assert_nil X.Require("Corvane/broken")
  end

  def test_files_and_folders
    assert X.CorvaneFileExist(PLUGINS)
    assert X.CorvaneFileExist(File.join(PLUGINS, "Corvane/hello.rb"))
    refute X.CorvaneFileExist(File.join(PLUGINS, "nothing"))
    folder = File.join(SCRATCH, "made")
    assert_equal true, X.MakeDirectory(folder)
    assert_equal false, X.MakeDirectory(folder)
    # The failure's own text, unchanged even where it looks like a format.
    error = assert_raises(Corvane::CVFileAccessError) { X.MakeDirectory(File.join(SCRATCH, "no%d/deeper")) }
    assert_includes error.message, "no%d/deeper"
  end

  def test_the_folder_methods_answer_below_the_scratch_folders
    assert_equal File.join(ENV["XDG_DATA_HOME"], "Kivoran/CorVane/"), user.CorvaneGetLocalProductPath
    assert_equal File.join(ENV["XDG_DATA_HOME"], "Kivoran/CorVane/VintroCache/"), user.CorvaneGetVintroCachePath
    assert_equal user.CorvaneGetTextureCachePath(false), user.CorvaneGetTextureCachePath(true)
    assert Dir.exist?(user.CorvaneGetTextureCachePath(false))
    assert_kind_of String, X.GetCommonAppDataPath
  end

  def test_the_temporary_folder_is_private_and_never_reached_through_a_link
    folder = File.join(ENV["TMPDIR"], "com.kivoran.Corvane")
    FileUtils.rm_rf(folder)
    assert_equal folder, X.ApplicationTemporaryDirectory
    assert_equal 0o700, File.stat(folder).mode & 0o7777
    # A wider folder of ours is narrowed.
    File.chmod(0o755, folder)
    X.ApplicationTemporaryDirectory
    assert_equal 0o700, File.stat(folder).mode & 0o7777
    # A file in the way becomes a folder; a link is removed, its target left alone.
    FileUtils.rm_rf(folder)
    File.write(folder, "in the way")
    X.ApplicationTemporaryDirectory
    assert File.directory?(folder)
    FileUtils.rm_rf(folder)
    target = File.join(SCRATCH, "elsewhere")
    FileUtils.mkdir_p(target, mode: 0o755)
    File.symlink(target, folder)
    X.ApplicationTemporaryDirectory
    refute File.symlink?(folder)
    assert_equal 0o755, File.stat(target).mode & 0o7777
  end

  def test_another_users_temporary_folder_is_refused
    skip "needs to make an entry for another user" unless Process.euid.zero?
    folder = File.join(ENV["TMPDIR"], "com.kivoran.Corvane")
    FileUtils.rm_rf(folder)
    Dir.mkdir(folder, 0o777)
    File.chown(65534, 65534, folder)
    assert_raises(Corvane::CVFileAccessError) { X.ApplicationTemporaryDirectory }
    assert_equal 65534, File.stat(folder).uid
  ensure
    FileUtils.rm_rf(folder) if folder
  end
end
