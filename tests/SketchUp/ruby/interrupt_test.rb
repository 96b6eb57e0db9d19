require_relative "helper"
require "open3"
require "timeout"

# Every blocking road of the module interrupted by Thread#raise and by SIGINT, before and
# after its dialog comes up or its renderer answers, each case in a Ruby process of its own
# (interrupted_road.rb): no crash and no sanitizer report, the exception reaches the script,
# the dialog is closed, nothing stays connected, and the next CorvaneInitialise with a small
# export gives an image. CORVANE_INTERRUPT_REPEAT runs every case that many times.
class InterruptTest < Minitest::Test
  ROAD_SCRIPT = File.join(__dir__, "interrupted_road.rb")
  PROGRAM = File.expand_path("../corvane", ENV.fetch("CORVANE_MODULE_DIR"))
  REPEAT = Integer(ENV.fetch("CORVANE_INTERRUPT_REPEAT", "1"))
  # Cases run two at a time; each ends well within this.
  CASE_LIMIT = 150
  REPORTS = /AddressSanitizer|LeakSanitizer|runtime error:|\[BUG\]|terminate called|Assertion .* failed/

  @@case = 0

  # [status, output] of one case.
  def run_case(road, kind, moment)
    folder = File.join(SCRATCH, "case#{@@case += 1}")
    env = {"CORVANE_CASE_DIR" => folder, "CORVANE_PROGRAM" => PROGRAM, "CORVANE_MODULE" => MODULE_NAME}
    %w[XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME TMPDIR HOME].each do |name|
      env[name] = File.join(folder, name.downcase)
      FileUtils.mkdir_p(env[name], mode: 0o700)
    end
    Open3.popen2e(env, RbConfig.ruby, ROAD_SCRIPT, road, kind, moment.to_s) do |input, output, waiter|
      input.close
      text = +""
      begin
        Timeout.timeout(CASE_LIMIT) { text << output.read }
      rescue Timeout::Error
        Process.kill(:KILL, waiter.pid)
        text << "\n(killed after #{CASE_LIMIT} s)"
      end
      [waiter.value, text]
    end
  end

  def check_road(road, moments)
    cases = moments.product(%w[raise sigint]) * REPEAT
    queue = Queue.new
    cases.each { |c| queue << c }
    queue.close
    results = Queue.new
    2.times.map do
      Thread.new do
        while (moment, kind = queue.pop)
          results << [moment, kind, *run_case(road, kind, moment)]
        end
      end
    end.each(&:join)
    results.close
    while (moment, kind, status, output = results.pop)
      name = "#{road}, #{kind} at #{moment} s"
      assert status.success?, "#{name}: #{status.inspect}\n#{output}"
      refute_match REPORTS, output, name
    end
  end

  # The renderer answers after 7 s; the dialog comes up at 5 s.
  def test_initialise_with_a_dialog
    check_road("initialise", [0.3, 5.6])
  end

  # The renderer answers after 2 s.
  def test_initialise_without_a_dialog
    check_road("initialise_unattended", [0.3, 1.2])
  end

  # The preview renderer answers after 2 s.
  def test_a_preview_waiting_for_its_renderer
    check_road("preview", [0.3, 1.2])
  end

  # The server sends the head of the body, then nothing.
  def test_a_download
    check_road("download", [0.3, 5.6])
  end
end
