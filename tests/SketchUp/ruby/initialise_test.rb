require_relative "helper"

load_module

# CorvaneInitialise: connected, running or started renderers, a missing one, and the
# progress dialog that comes up after five seconds.
class InitialiseTest < Minitest::Test
  RENDERER_FOLDER = File.join(Corvane::LOADER_DIR, "Corvane/x64/8.0.0")
  EXECUTABLE = File.join(RENDERER_FOLDER, "corvane")

  def setup
    Sketchup.reset
    @user = Object.new.extend(Corvane::RubyExtension)
    @renderers = []
  end

  def teardown
    @user.CorvaneDisconnect
    @renderers.each(&:stop)
    ENV.delete("CORVANE_RECORD_DELAY_MS")
  end

  def expect_start
    RecordingRenderer.expect.tap { |renderer| @renderers << renderer }
  end

  def test_starts_the_renderer_in_its_folder_with_its_argument_vector
    renderer = expect_start
    assert_equal true, @user.CorvaneInitialise
    assert @user.CorvaneIsConnected
    assert_empty Sketchup.dialogs
    assert_equal [RENDERER_FOLDER, EXECUTABLE, "--sketchup-version", "21.0.391"], renderer.argv.drop(1)
    # Already connected: nothing more happens.
    assert_equal false, @user.CorvaneInitialise
    @user.CorvaneDisconnect
    renderer.stop

    renderer = expect_start
    @user.CorvaneSetInterfacePath("/d/tmp")
    assert_equal true, @user.CorvaneInitialise
    assert_equal [EXECUTABLE, "--interface-path", "/d/tmp", "--sketchup-version", "21.0.391"], renderer.argv.drop(2)
  end

  def test_connects_to_a_running_renderer_without_starting_one
    @renderers << RecordingRenderer.start
    unused = expect_start
    assert_equal false, @user.CorvaneInitialise
    assert @user.CorvaneIsConnected
    refute File.exist?(File.join(unused.folder, "argv.txt"))
    @renderers.pop
  end

  def test_a_missing_renderer
    File.rename(EXECUTABLE, "#{EXECUTABLE}.away")
    error = assert_raises(RuntimeError) { @user.CorvaneInitialise }
    assert_equal "Corvane could not be found", error.message
    refute @user.CorvaneIsConnected
  ensure
    File.rename("#{EXECUTABLE}.away", EXECUTABLE)
  end

  def test_a_host_without_progress_dialog_fails_before_the_task_runs
    unused = expect_start
    Sketchup.singleton_class.alias_method(:saved_progress_dialog, :progress_dialog)
    Sketchup.singleton_class.remove_method(:progress_dialog)
    error = assert_raises(Corvane::CVIOError) { @user.CorvaneInitialise }
    assert_equal "Could not display progress dialog: Could not find main SketchUp window to attach progress dialog to.",
                 error.message
    sleep 0.2
    refute File.exist?(File.join(unused.folder, "argv.txt"))
    @renderers.pop
  ensure
    Sketchup.singleton_class.alias_method(:progress_dialog, :saved_progress_dialog)
  end

  def test_the_dialog_comes_up_after_five_seconds_and_cancels_the_wait
    renderer = expect_start
    ENV["CORVANE_RECORD_DELAY_MS"] = "30000"
    Sketchup.dialog_cancel_after_polls = 3
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    error = assert_raises(Corvane::CVUserCancelledException) { @user.CorvaneInitialise }
    assert_equal "User cancelled connecting to Corvane", error.message
    dialog = Sketchup.dialogs.fetch(0)
    assert_equal ["Corvane Export", "Connecting to Corvane...", false], [dialog.title, dialog.text, dialog.bar]
    assert_in_delta 5.0, Sketchup.dialog_shown_at - started, 0.5
    assert dialog.closed?
    assert_equal 3, dialog.polls
    assert_empty dialog.progress_values
    refute @user.CorvaneIsConnected
    renderer.argv
  end
end
