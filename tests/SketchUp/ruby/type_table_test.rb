require_relative "helper"
require File.join(FIXTURES, "materials")

# No renderer: a preview render fails at once instead of waiting for one.
load_module(make_loader_dir("type-loader", renderer: false))

# The tests fork, and a thread that holds an allocator lock at a fork leaves the child waiting
# for it forever. Minitest's parallel test threads, unused here, would be starting just then.
Minitest.parallel_executor = Object.new.tap { |executor| def executor.shutdown = nil }

# Every module method that reads script objects, given values of the wrong type in each
# object argument and in the nested values it reads: each call returns or raises, none may
# crash the interpreter. Each method runs in a process of its own, so that a crash names it.
class TypeTableTest < Minitest::Test
  X = Corvane::RubyExtension
  M = MaterialFixtures
  WRONG = [nil, 7, "text", {a: 1}, [1.0]].freeze

  def object(variables) = M.object(variables)

  def transform(values = Array.new(12, 0.0)) = object(values: values)

  def camera(**overrides)
    object({cameraMatrix: transform, aspectRatio: 1.0, fov: 35.0, id: 3, xOffset: 0.0, yOffset: 0.0, scale: 1.0,
            mode: :cvPerspectiveProjection}.merge(overrides))
  end

  def triangle(**overrides)
    corner = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]]
    object({points: corner, normals: corner, uvs: corner, back_uvs: corner, frontScaleUVW: nil, backScaleUVW: nil,
            doubleMatItemID: 1}.merge(overrides))
  end

  def light(**props)
    object(itemID: 5, castShadows: true, lightProps: object({colour: Sketchup::Color.new(255, 255, 255),
                                                              intensity: 1.0}.merge(props)))
  end

  # Method name, then a call with good arguments for every position but the one under test.
  def good_arguments
    {
      CorvaneSendCamera: [camera], CorvaneSetTransform: [object(id: 1), transform],
      CorvaneSendRenderResolution: [8, 8], CorvaneSaveRenderedImageAs: ["/nonexistent/x.png", false, false],
      CorvaneDeleteNode: [1], CorvaneSetTraceOptions: [object(rayDepth: 4)], CorvaneSetParent: [1, 0],
      CorvaneSendPurgeCacheFile: ["/x.png"], CorvaneSetExposureControlSettings: [object(toneMapperType: 1)],
      CorvaneSetGammaSettings: [object(inputGamma: 1.0)], CorvaneSetGIOptions: [object(numPhotons: 1)],
      CorvaneSetInputGamma: [2.2], CorvaneMakeMovie: ["/m.wmv", 1, 25, ["a.png"]],
      CorvaneMaterialPreviewRender: [8, 8, M.params, object(inputGamma: 1.0)],
      CorvaneSendFilterSettings: [object(type: 0)], CorvaneSendMaterialInstance: [M.instance, M.params],
      CorvaneSendDoubleSidedMaterial: [object(itemID: 1)], CorvaneSendDefaultMaterial: [object(itemID: 1)],
      CorvaneGetTextureCachePath: [false], CorvaneSendLightingPresets: [object(sun_direction: [0.0, 0.0, 1.0])],
      CorvaneAddGroup: [1, false], CorvaneRemoveGroup: [1], CorvaneAddPolygonMesh: [1, false],
      CorvaneDuplicatePolygonMesh: [2, 1], CorvaneAddTriangleToMesh: [1, triangle], CorvaneFinishPolygonMesh: [1],
      CorvaneRemovePolygonMesh: [1], CorvaneSendPointLight: [light], CorvaneSendSpotLight: [light],
      CorvaneSendIESLight: [light], CorvaneSendAreaLight: [light], CorvaneSendLightPortal: [light],
      ExportSectionPlane: [[0.0, 0.0, 1.0, 0.0], 1], ActivateSectionPlane: [1], SetSectionPlanesEnabled: [true],
      MD5Transform: ["x"], CorvaneFileExist: ["/x"], MakeDirectory: ["made"],
      SaveFileFromURL: ["saved", "http://127.0.0.1:1/x"]
    }
  end

  # Nested values: the transform's twelve numbers, the camera's matrix, the triangle's arrays
  # of points and the lights' colours.
  def nested_calls
    WRONG.flat_map do |value|
      [[:CorvaneSetTransform, [object(id: 1), transform(value)]],
       [:CorvaneSetTransform, [object(id: 1), value]],
       [:CorvaneSendCamera, [camera(cameraMatrix: value)]],
       [:CorvaneSendCamera, [camera(cameraMatrix: transform(value))]],
       [:CorvaneSendCamera, [object(id: 3)]],
       [:CorvaneAddTriangleToMesh, [1, triangle(points: value)]],
       [:CorvaneAddTriangleToMesh, [1, triangle(points: [value, value, value])]],
       [:CorvaneAddTriangleToMesh, [1, triangle(normals: value, uvs: value, frontScaleUVW: value)]],
       [:CorvaneSendPointLight, [light(colour: value)]],
       [:CorvaneSendLightingPresets, [object(sun_direction: value)]],
       [:ExportSectionPlane, [[value, value, value, value], 1]]]
    end
  end

  def calls_of(name, good)
    good.each_index.flat_map do |position|
      WRONG.map { |value| good.dup.tap { |arguments| arguments[position] = value } }
    end.map { |arguments| [name, arguments] }
  end

  # Runs the calls in a child process; the outcome of each, or the signal that ended it.
  def outcomes(calls)
    reader, writer = IO.pipe
    pid = fork do
      reader.close
      Dir.chdir(SCRATCH)
      user = Object.new.extend(X)
      user.CorvaneMaterialPreviewInitialize
      user.CorvaneAddPolygonMesh(1, false)
      calls.each do |name, arguments|
        receiver = user.respond_to?(name) ? user : X
        begin
          receiver.public_send(name, *arguments)
          writer.puts "#{name} returned"
        rescue StandardError => error
          writer.puts "#{name} raised #{error.class}"
        end
        writer.flush
      end
      user.CorvaneMaterialPreviewTerminate
      exit!(0)
    end
    writer.close
    lines = reader.readlines(chomp: true)
    _, status = Process.wait2(pid)
    [status, lines]
  end

  def test_no_wrong_type_crashes_a_method
    calls = good_arguments.flat_map { |name, good| calls_of(name, good) } + nested_calls
    calls.group_by(&:first).each do |name, group|
      status, lines = outcomes(group)
      assert status.success?, "#{name} crashed (#{status.inspect}) after #{lines.last.inspect}"
    end
  end

  def test_a_wrong_transform_camera_matrix_or_colour_raises_type_error
    calls = WRONG.flat_map do |value|
      [[:CorvaneSetTransform, [object(id: 1), transform(value)]],
       [:CorvaneSendCamera, [camera(cameraMatrix: transform(value))]],
       [:CorvaneSendPointLight, [light(colour: value)]]]
    end
    calls += [[:CorvaneSendCamera, [object(id: 3)]], [:CorvaneSetTransform, [object(id: 1), object({})]]]
    status, lines = outcomes(calls)
    assert status.success?, status.inspect
    assert_equal calls.map { |name, _| "#{name} raised TypeError" }, lines
  end
end
