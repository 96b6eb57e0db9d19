# A host script that drives the Corvane extension outside the modelling application: it
# requires the module with the example host (examples/host), builds a small scene (a floor, a
# textured box and a red pyramid, a light, a camera), connects to the renderer (starting it
# when none answers), exports the scene, asks for the image and waits for it.
#
#   ruby examples/export_scene.rb --module-dir build/ruby --renderer build/corvane --image out.png
#
# The renderer saves the image and then ends. Progress shows on the terminal.
require "fileutils"
require "optparse"
require "tmpdir"

$stdout.sync = true

options = {width: 320, height: 240, module_name: "CorvaneRubyExtension220", timeout: 300}
OptionParser.new do |parser|
  parser.on("--module-dir DIR", "the folder holding the built extension module") { |v| options[:module_dir] = v }
  parser.on("--module NAME", "the module to require") { |v| options[:module_name] = v }
  parser.on("--renderer PATH", "the corvane program to start when none is running") { |v| options[:renderer] = v }
  parser.on("--image PATH", "where the renderer saves the image") { |v| options[:image] = v }
  parser.on("--width N", Integer) { |v| options[:width] = v }
  parser.on("--height N", Integer) { |v| options[:height] = v }
  parser.on("--timeout SECONDS", Integer, "how long to wait for the image") { |v| options[:timeout] = v }
end.parse!
%i[module_dir renderer image].each { |name| abort "missing --#{name.to_s.tr("_", "-")}" unless options[name] }
image = File.expand_path(options[:image])
FileUtils.rm_f(image)

# The host's plug-in tree, as the module expects it: the product's scripts in
# Corvane/Plugins and the renderer in its versioned folder beside them.
HOST = File.join(__dir__, "host")
loader = Dir.mktmpdir("corvane-host-")
at_exit { FileUtils.rm_rf(loader) }
FileUtils.mkdir_p(File.join(loader, "Corvane/x64/8.0.0"))
File.symlink(File.join(HOST, "plugins"), File.join(loader, "Corvane/Plugins"))
File.symlink(File.expand_path(options[:renderer]), File.join(loader, "Corvane/x64/8.0.0/corvane"))

require File.join(HOST, "sketchup")
require File.join(HOST, "materials")
module Corvane; end
Corvane.const_set(:LOADER_DIR, loader)
$LOAD_PATH.unshift(File.expand_path(options[:module_dir]))
require options[:module_name]

# The scripts' objects are plain objects whose instance variables the module reads.
def script_object(variables)
  Object.new.tap { |o| variables.each { |name, value| o.instance_variable_set("@#{name}", value) } }
end

# A colour as the scripts hand it to light converters.
LightColour = Struct.new(:sketchup_color)

# A small texture of our own: an 8 x 8 orange and white checker as a 24-bit BMP (rows of 24
# bytes need no padding), whose pixels hold blue, green, red in that order.
def write_checker(path, size = 8)
  orange, white = [200, 90, 40], [230, 240, 240]
  pixels = (0...size).map do |y|
    (0...size).map { |x| ((x + y).even? ? orange : white).reverse }.flatten.pack("C*")
  end.join
  header = ["BM", 54 + pixels.bytesize, 0, 0, 54].pack("a2VvvV")
  info = [40, size, size, 1, 24, 0, pixels.bytesize, 2835, 2835, 0, 0].pack("VVVvvVVVVVV")
  File.binwrite(path, header + info + pixels)
end

user = Object.new.extend(Corvane::RubyExtension)
ids = Enumerator.new { |y| n = 100; loop { y << (n += 1) } }

started = user.CorvaneInitialise
puts(started ? "Started Corvane" : "Connected to a running Corvane")
user.CorvaneClearScene
user.CorvaneSendRenderResolution(options[:width], options[:height])
user.CorvaneSetTraceOptions(script_object(rayDepth: 4, minSamples: 1.0, maxSamples: 1.0, contrastThreshold: 0.05,
                                          glossySamplesMultiplier: 1, updateMode: :Auto, meltAllocation: 1))

# Materials: a grey floor, the box's checker texture and a red pyramid.
M = MaterialFixtures
texture = File.join(loader, "checker.bmp")
write_checker(texture)
floor_material, box_material, pyramid_material = ids.next, ids.next, ids.next
user.CorvaneSendMaterialInstance(M.instance(id: floor_material), M.params(colour: M::HostColour.new(170, 170, 170)))
user.CorvaneSendMaterialInstance(M.instance(id: box_material, diffuse: texture), M.params)
user.CorvaneSendMaterialInstance(M.instance(id: pyramid_material), M.params(colour: M::HostColour.new(200, 40, 30)))

# Meshes, triangle by triangle, with the host's points and vectors.
def add_mesh(user, id, material, triangles)
  user.CorvaneAddPolygonMesh(id, false)
  triangles.each do |corners|
    a, b, c = corners.map { |p| Geom::Vector3d.new(*p) }
    normal = [(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y), (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
              (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)]
    uvs = [[0, 0, 1], [1, 0, 1], [1, 1, 1]]
    user.CorvaneAddTriangleToMesh(id, script_object(
      points: corners.map { |p| Geom::Point3d.new(*p) }, normals: [Geom::Vector3d.new(*normal)] * 3, uvs: uvs,
      back_uvs: uvs, frontScaleUVW: nil, backScaleUVW: nil, doubleMatItemID: material))
  end
  user.CorvaneFinishPolygonMesh(id)
  user.CorvaneSetParent(id, 0)
end

def quad(a, b, c, d) = [[a, b, c], [a, c, d]]

def box(x0, y0, z0, x1, y1, z1)
  p = ->(i) { [[x0, x1][i & 1], [y0, y1][(i >> 1) & 1], [z0, z1][(i >> 2) & 1]] }
  quad(p[0], p[2], p[3], p[1]) + quad(p[4], p[5], p[7], p[6]) + quad(p[0], p[1], p[5], p[4]) +
    quad(p[2], p[6], p[7], p[3]) + quad(p[0], p[4], p[6], p[2]) + quad(p[1], p[3], p[7], p[5])
end

top = [1.5, 1.0, 1.6]
base = [[0.8, 0.2, 0], [2.2, 0.2, 0], [2.2, 1.8, 0], [0.8, 1.8, 0]]
pyramid = base.each_cons(2).map { |a, b| [a, b, top] } + [[base[3], base[0], top]] + quad(*base.reverse)
add_mesh(user, ids.next, floor_material, quad([-4, -4, 0], [4, -4, 0], [4, 4, 0], [-4, 4, 0]))
add_mesh(user, ids.next, box_material, box(-2.0, -0.5, 0, -0.5, 1.0, 1.5))
add_mesh(user, ids.next, pyramid_material, pyramid)

# A point light above the scene and the camera looking at it from the front.
light = ids.next
user.CorvaneSendPointLight(script_object(itemID: light, castShadows: true, lightProps: script_object(
  colour: LightColour.new(Sketchup::Color.new(255, 245, 230)), intensity: 40.0, diameter: 0.5)))
user.CorvaneSetTransform(script_object(id: light), script_object(values: [1, 0, 0, 0, 1, 0, 0, 0, 1, 1.0, -2.0, 4.0]))
user.CorvaneSetParent(light, 0)

eye = [0.0, -7.0, 3.5]
direction = [0.0, 7.0, -3.0]
length = Math.sqrt(direction.sum { |v| v * v })
direction = direction.map { |v| v / length }
up = [0.0, direction[2].abs, direction[1].abs].then { |u| l = Math.sqrt(u.sum { |v| v * v }); u.map { |v| v / l } }
user.CorvaneSendCamera(script_object(cameraMatrix: script_object(values: [1, 0, 0] + up + direction + eye),
                                     aspectRatio: options[:width].fdiv(options[:height]), fov: 45.0, id: ids.next,
                                     xOffset: 0.0, yOffset: 0.0, scale: 1.0, mode: :cvPerspectiveProjection))
user.CorvaneCommit
puts "Sent the scene"

# The renderer saves the image once it is fully traced, and then ends. The disconnect sends
# the request on its way with the end of the transfer.
user.CorvaneSaveRenderedImageAs(image, false, true)
user.CorvaneDisconnect
puts "Waiting for the image..."
deadline = Process.clock_gettime(Process::CLOCK_MONOTONIC) + options[:timeout]
until File.size?(image)
  abort "no image after #{options[:timeout]} s" if Process.clock_gettime(Process::CLOCK_MONOTONIC) > deadline
  sleep 0.2
end
puts "Rendered image: #{image}"
