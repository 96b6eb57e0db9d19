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
    @display = ENV.values_at("DISPLAY", "WAYLAND_DISPLAY")
    ENV["DISPLAY"] = ":0"
    ENV.delete("WAYLAND_DISPLAY")
  end

  def teardown
    @user.CorvaneDisconnect
    @renderers.each(&:stop)
    ENV.delete("CORVANE_RECORD_DELAY_MS")
    ENV["DISPLAY"], ENV["WAYLAND_DISPLAY"] = @display
  end

  def without_progress_dialog
    Sketchup.singleton_class.alias_method(:saved_progress_dialog, :progress_dialog)
    Sketchup.singleton_class.remove_method(:progress_dialog)
    yield
  ensure
    Sketchup.singleton_class.alias_method(:progress_dialog, :saved_progress_dialog)
  end

  # The renderer in the plug-in tree replaced by a program that ends at once with status 1.
  def with_renderer_that_exits
    File.rename(EXECUTABLE, "#{EXECUTABLE}.away")
    File.write(EXECUTABLE, "#!/bin/sh\nexit 1\n")
    File.chmod(0o755, EXECUTABLE)
    yield
  ensure
    File.unlink(EXECUTABLE)
    File.rename("#{EXECUTABLE}.away", EXECUTABLE)
  end

  def elapsed
    started = Process.clock_gettime(Process::CLOCK_MONOTONIC)
    yield
    Process.clock_gettime(Process::CLOCK_MONOTONIC) - started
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

  def test_without_a_display_the_started_renderer_runs_without_its_window
    [[nil, nil], ["", ""]].each do |display, wayland|
      ENV["DISPLAY"], ENV["WAYLAND_DISPLAY"] = display, wayland
      renderer = expect_start
      assert_equal true, @user.CorvaneInitialise
      # An interface path that another test set stays, before the version.
      assert_equal ["--sketchup-version", "21.0.391", "--noui"], renderer.argv.last(3)
      @user.CorvaneDisconnect
      renderer.stop
    end
    ENV["DISPLAY"], ENV["WAYLAND_DISPLAY"] = nil, "wayland-0"
    renderer = expect_start
    assert_equal true, @user.CorvaneInitialise
    assert_equal ["--sketchup-version", "21.0.391"], renderer.argv.last(2)
  end

  def test_a_host_without_progress_dialog_connects_to_a_running_renderer
    @renderers << RecordingRenderer.start
    without_progress_dialog do
      assert_equal false, @user.CorvaneInitialise
      assert @user.CorvaneIsConnected
    end
  end

  def test_a_host_without_progress_dialog_waits_for_a_slow_renderer_without_one
    renderer = expect_start
    ENV["CORVANE_RECORD_DELAY_MS"] = "1500"
    without_progress_dialog do
      waited = elapsed { assert_equal true, @user.CorvaneInitialise }
      assert_operator waited, :>=, 1.4
      assert @user.CorvaneIsConnected
    end
    renderer.argv
  end

  StopWaiting = Class.new(StandardError)

  # A raise from another thread ends the wait for a slow renderer at once and leaves nothing
  # connected; the next attempt waits for the renderer that is still starting.
  def test_a_raise_during_the_wait_ends_it_and_the_next_attempt_takes_the_starting_renderer
    [true, false].each do |dialog|
      renderer = expect_start
      ENV["CORVANE_RECORD_DELAY_MS"] = "1500"
      waiter = Thread.current
      raiser = Thread.new do
        sleep 0.3
        waiter.raise(StopWaiting)
      end
      attempt = -> { assert_raises(StopWaiting) { @user.CorvaneInitialise } }
      waited = elapsed { dialog ? attempt.call : without_progress_dialog(&attempt) }
      raiser.join
      context = "with#{"out" unless dialog} a dialog"
      assert_operator waited, :<, 1.0, context
      refute @user.CorvaneIsConnected, context
      unused = expect_start
      assert_equal true, @user.CorvaneInitialise, context
      assert @user.CorvaneIsConnected, context
      refute File.exist?(File.join(unused.folder, "argv.txt")), context
      renderer.argv
      @renderers.pop
      @user.CorvaneDisconnect
      renderer.stop
    end
  end

  def test_a_renderer_that_ends_before_its_socket_answers_fails_the_connection_at_once
    with_renderer_that_exits do
      [true, false].each do |dialog|
        attempt = -> { assert_raises(RuntimeError) { @user.CorvaneInitialise } }
        error = nil
        waited = elapsed { error = dialog ? attempt.call : without_progress_dialog(&attempt) }
        assert_equal "Could not connect to Corvane", error.message
        assert_operator waited, :<, 2.0, "with#{"out" unless dialog} a dialog"
        refute @user.CorvaneIsConnected
      end
    end
    assert_empty Sketchup.dialogs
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
