# Loads the module under test (CORVANE_MODULE from CORVANE_MODULE_DIR) into this interpreter
# with scratch per-user folders, the fake host and a plug-in tree whose renderer is the
# recording renderer.
require "minitest/autorun"
require "fileutils"
require "tmpdir"

SCRATCH = Dir.mktmpdir("corvane-ext-")
Minitest.after_run { FileUtils.rm_rf(SCRATCH) }
%w[XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME TMPDIR].each do |name|
  ENV[name] = File.join(SCRATCH, name.downcase)
  FileUtils.mkdir_p(ENV[name], mode: 0o700)
end
ENV["HOME"] = File.join(SCRATCH, "home")
FIXTURES = ENV.fetch("CORVANE_FIXTURES")
# The product's scripts that the example host carries too: the error classes.
HOST_PLUGINS = File.expand_path("../../../examples/host/plugins", __dir__)
MODULE_NAME = ENV.fetch("CORVANE_MODULE", "CorvaneRubyExtension220")
RENDERER = File.join(ENV.fetch("CORVANE_RENDERER_DIR"), "corvane")

# A copy of the plug-in tree with the renderer in its versioned folder.
def make_loader_dir(name, renderer: true, error_classes: true)
  loader = File.join(SCRATCH, name)
  FileUtils.cp_r(File.join(FIXTURES, "plugins"), loader)
  if error_classes
    FileUtils.cp(File.join(HOST_PLUGINS, "Corvane/CVErrorClasses.rb"), File.join(loader, "Corvane/Plugins/Corvane"))
  end
  if renderer
    FileUtils.mkdir_p(File.join(loader, "Corvane/x64/8.0.0"))
    File.symlink(RENDERER, File.join(loader, "Corvane/x64/8.0.0/corvane"))
  end
  loader
end

def load_module(loader = make_loader_dir("loader"))
  require File.join(FIXTURES, "sketchup")
  Object.const_set(:Corvane, Module.new) unless defined?(Corvane)
  Corvane.const_set(:LOADER_DIR, loader)
  $LOAD_PATH.unshift(ENV.fetch("CORVANE_MODULE_DIR"))
  require MODULE_NAME
end

# Waits up to `limit` seconds for the block to be true.
def eventually(limit = 10)
  deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + limit
  loop do
    result = yield
    return result if result
    raise "timed out" if Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline
    sleep 0.02
  end
end

# The stand-in renderer: its decoded messages, one line each ("<type index> <fields>").
class RecordingRenderer
  attr_reader :folder

  @@count = 0

  def self.start(**options)
    renderer = new
    renderer.spawn(**options)
    renderer
  end

  # A folder for a renderer that the module will start.
  def self.expect
    renderer = new
    ENV["CORVANE_RECORD_DIR"] = renderer.folder
    renderer
  end

  def initialize
    @@count += 1
    @folder = File.join(SCRATCH, "renderer#{@@count}")
    FileUtils.mkdir_p(@folder)
  end

  def spawn(delay_ms: nil)
    env = {"CORVANE_RECORD_DIR" => @folder}
    env["CORVANE_RECORD_DELAY_MS"] = delay_ms.to_s if delay_ms
    @pid = Process.spawn(env, RENDERER, "--sketchup-version", "test")
    eventually { File.exist?(File.join(@folder, "serving.txt")) } unless delay_ms
  end

  # pid, working folder, then the argument vector.
  def argv
    eventually { File.exist?(File.join(@folder, "argv.txt")) }
    File.readlines(File.join(@folder, "argv.txt"), chomp: true)
  end

  def lines
    path = File.join(@folder, "messages.txt")
    File.exist?(path) ? File.readlines(path, chomp: true) : []
  end

  def messages
    lines - ["batch"]
  end

  # The messages in the batches the server read them in, complete batches only.
  def batches
    lines.slice_after("batch").select { |batch| batch.last == "batch" }.map { |batch| batch - ["batch"] }
  end

  # The messages once the last one starts with `prefix`.
  def messages_until(prefix)
    eventually { messages.last&.start_with?(prefix) && messages }
  end

  def stop
    pid = @pid || argv[0].to_i
    Process.kill("TERM", pid)
    if @pid
      Process.wait(@pid)
    else
      eventually { (File.read("/proc/#{pid}/stat").split[2] rescue "Z") == "Z" }
    end
  rescue Errno::ESRCH, Errno::ECHILD
  end
end
