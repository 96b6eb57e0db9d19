# One blocking road of the module, interrupted in a process of its own (interrupt_test.rb
# starts it): ruby interrupted_road.rb ROAD KIND SECONDS. ROAD is initialise,
# initialise_unattended, preview or download; KIND is raise (Thread#raise from another thread)
# or sigint; SECONDS is when the interrupt comes. The environment names the case's folder
# (CORVANE_CASE_DIR, which also holds the per-user folders), the module and the renderer
# program. Prints what did not hold and exits 1, or exits 0.
require "fileutils"
require "socket"

ROAD, KIND, MOMENT = ARGV[0], ARGV[1], Float(ARGV[2])
CASE_DIR = ENV.fetch("CORVANE_CASE_DIR")
FIXTURES = ENV.fetch("CORVANE_FIXTURES")
PROGRAM = ENV.fetch("CORVANE_PROGRAM")
STARTS = File.join(CASE_DIR, "starts")

def now = Process.clock_gettime(Process::CLOCK_MONOTONIC)

# The plug-in tree; its renderer notes its pid, waits $CORVANE_START_DELAY seconds, then
# becomes the program.
loader = File.join(CASE_DIR, "loader")
FileUtils.cp_r(File.join(FIXTURES, "plugins"), loader)
FileUtils.cp(File.expand_path("../../../examples/host/plugins/Corvane/CVErrorClasses.rb", __dir__),
             File.join(loader, "Corvane/Plugins/Corvane"))
renderer = File.join(loader, "Corvane/x64/8.0.0/corvane")
FileUtils.mkdir_p(File.dirname(renderer))
File.write(renderer, <<~SCRIPT)
  #!/bin/sh
  echo $$ >> "#{STARTS}"
  sleep "${CORVANE_START_DELAY:-0}"
  exec "#{PROGRAM}" "$@"
SCRIPT
File.chmod(0o755, renderer)
# The renderers run without a window.
ENV.delete("DISPLAY")
ENV.delete("WAYLAND_DISPLAY")

require File.join(FIXTURES, "sketchup")
require File.join(FIXTURES, "materials")
module Corvane; end
Corvane.const_set(:LOADER_DIR, loader)
$LOAD_PATH.unshift(ENV.fetch("CORVANE_MODULE_DIR"))
require ENV.fetch("CORVANE_MODULE")
Sketchup.reset

M = MaterialFixtures
USER = Object.new.extend(Corvane::RubyExtension)
StopWaiting = Class.new(StandardError)

def started_pids = File.exist?(STARTS) ? File.readlines(STARTS).map(&:to_i) : []

def alive?(pid)
  (File.read("/proc/#{pid}/stat").split(") ").last[0] != "Z") rescue false
end

def our_child?(pid)
  (File.read("/proc/#{pid}/stat").split(") ").last.split[1].to_i == Process.pid) rescue false
end

# Renderers of this case still running at the end go, by their pid.
at_exit do
  started_pids.each do |pid|
    Process.kill(:KILL, pid) if alive?(pid) && our_child?(pid)
  rescue SystemCallError
  end
end

# A server that answers with the head of a long body, then nothing.
def stalling_server
  server = TCPServer.new("127.0.0.1", 0)
  Thread.new do
    loop do
      client = server.accept
      Thread.new(client) do |socket|
        socket.readpartial(4096)
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n0123456789")
        sleep
      rescue IOError, SystemCallError
      end
    end
  end
  "http://127.0.0.1:#{server.addr[1]}/file.bin"
end

def without_progress_dialog
  Sketchup.singleton_class.alias_method(:saved_progress_dialog, :progress_dialog)
  Sketchup.singleton_class.remove_method(:progress_dialog)
  yield
ensure
  Sketchup.singleton_class.alias_method(:progress_dialog, :saved_progress_dialog)
end

ROADS = {
  "initialise" => [7, -> { USER.CorvaneInitialise }],
  "initialise_unattended" => [2, -> { without_progress_dialog { USER.CorvaneInitialise } }],
  "preview" => [2, lambda do
    USER.CorvaneMaterialPreviewInitialize
    USER.CorvaneMaterialPreviewRender(12, 12, M.params, M.object(displayGamma: 2.2, inputGamma: 2.2, outputGamma: 2.2))
  end],
  "download" => [0, lambda do
    url = stalling_server
    Corvane::RubyExtension.SaveFileFromURL(File.join(CASE_DIR, "download.bin"), url)
  end],
}.freeze

# A small scene, saved as an image by the renderer, which then ends.
def export_small_image(image)
  user = USER
  user.CorvaneClearScene
  user.CorvaneSendRenderResolution(16, 12)
  user.CorvaneSetTraceOptions(M.object(rayDepth: 2, minSamples: 1.0, maxSamples: 1.0, contrastThreshold: 0.05,
                                       glossySamplesMultiplier: 1, updateMode: :Auto, meltAllocation: 1))
  user.CorvaneSendMaterialInstance(M.instance(id: 201), M.params(colour: M::HostColour.new(200, 60, 30)))
  user.CorvaneAddPolygonMesh(202, false)
  corners = [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]]
  [[0, 1, 2], [0, 2, 3]].each do |triangle|
    uvs = [[0, 0, 1], [1, 0, 1], [1, 1, 1]]
    user.CorvaneAddTriangleToMesh(202, M.object(
      points: triangle.map { |i| Geom::Point3d.new(*corners[i]) }, normals: [Geom::Vector3d.new(0, 0, 1)] * 3,
      uvs: uvs, back_uvs: uvs, frontScaleUVW: nil, backScaleUVW: nil, doubleMatItemID: 201))
  end
  user.CorvaneFinishPolygonMesh(202)
  user.CorvaneSetParent(202, 0)
  # Looking down at the quad from above.
  user.CorvaneSendCamera(M.object(cameraMatrix: M.object(values: [1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 4]),
                                  aspectRatio: 16.0 / 12, fov: 45.0, id: 203, xOffset: 0.0, yOffset: 0.0, scale: 1.0,
                                  mode: :cvPerspectiveProjection))
  user.CorvaneCommit
  user.CorvaneSaveRenderedImageAs(image, false, true)
  user.CorvaneDisconnect
  deadline = now + 120
  sleep 0.1 until File.size?(image) || now > deadline
  File.exist?(image) && File.binread(image, 8) == "\x89PNG\r\n\x1a\n".b
end

failures = []
delay, road = ROADS.fetch(ROAD)
ENV["CORVANE_START_DELAY"] = delay.to_s
expected = KIND == "raise" ? StopWaiting : Interrupt
main = Thread.current
interrupted_at = nil
interrupter = Thread.new do
  sleep MOMENT
  interrupted_at = now
  KIND == "raise" ? main.raise(StopWaiting) : Process.kill(:INT, Process.pid)
end
begin
  road.call
  failures << "the road ended before the interrupt"
rescue expected
  landed = now - interrupted_at
  # An interrupted preview first gives its renderer the grace period to end.
  limit = ROAD == "preview" ? 3.0 : 1.0
  failures << format("the interrupt took %.2f s to reach the script", landed) if landed > limit
rescue Exception => e # rubocop:disable Lint/RescueException
  failures << "the road raised #{e.class}: #{e.message} instead of #{expected}"
end
interrupter.join

failures << "a dialog is still open" unless Sketchup.dialogs.all?(&:closed?)
failures << "no dialog was shown before the interrupt" if MOMENT > 5 && Sketchup.dialogs.empty?
failures << "connected after the interrupt" if USER.CorvaneIsConnected
if ROAD == "preview"
  preview = started_pids.first
  failures << "the preview renderer was never started" unless preview
  failures << "the preview renderer still runs" if preview && alive?(preview)
end

# The next connection starts a renderer at once, or takes the one still starting.
ENV["CORVANE_START_DELAY"] = "0"
begin
  USER.CorvaneInitialise
  failures << "the next CorvaneInitialise did not connect" unless USER.CorvaneIsConnected
  failures << "the export gave no image" unless export_small_image(File.join(CASE_DIR, "image.png"))
rescue StandardError => e
  failures << "the next connection failed: #{e.class}: #{e.message}"
end
USER.CorvaneMaterialPreviewTerminate

puts failures
exit(failures.empty? ? 0 : 1)
