require_relative "helper"

load_module

# Groups and polygon meshes as the renderer decodes them.
class SceneContentTest < Minitest::Test
  X = Corvane::RubyExtension
  FIRST_ITEM = 65536

  def setup
    Sketchup.reset
    @renderer = RecordingRenderer.start
    @user = Object.new.extend(X)
    @user.CorvaneInitialise
    @user.CorvaneClearScene
    @user.CorvaneClearPolygonMeshes
  end

  def teardown
    @user.CorvaneDisconnect
    @renderer.stop
  end

  def object(variables)
    Object.new.tap { |o| variables.each { |name, value| o.instance_variable_set("@#{name}", value) } }
  end

  UNIT_UVS = [[0, 0, 1], [1, 0, 1], [0, 1, 1]].freeze

  def triangle(material, x = 0, uvs: UNIT_UVS, back_uvs: UNIT_UVS, front_scale: nil, back_scale: nil)
    object(points: [[x, 0, 0], [x + 1, 0, 0], [x, 1, 0]], normals: [[0, 0, 1], [0, 0, 2], [0, 0, 3]], uvs: uvs,
           back_uvs: back_uvs, frontScaleUVW: front_scale, backScaleUVW: back_scale, doubleMatItemID: material)
  end

  def mesh(id, materials, emissive: false)
    @user.CorvaneAddPolygonMesh(id, emissive)
    materials.each_with_index { |material, i| @user.CorvaneAddTriangleToMesh(id, triangle(material, i)) }
    @user.CorvaneFinishPolygonMesh(id)
  end

  # The messages up to EndOfData, after ClearScene, once the disconnect has flushed them.
  def sent
    @user.CorvaneDisconnect
    messages = @renderer.messages_until("37")[0..-2]
    messages[messages.index("21") + 1..]
  end

  # A message line as nested lists of its fields.
  def fields(line)
    stack = [[]]
    line.split(" ").each do |token|
      case token
      when "[" then stack.push([])
      when "]" then (list = stack.pop) && stack.last << list
      else stack.last << token
      end
    end
    stack.first
  end

  def numbers(list) = list.map { |n| n == "inf" ? Float::INFINITY : Float(n) }

  def test_a_mesh_with_sub_meshes_and_a_multi_material
    mesh(40, [7, 3, 7, 5])
    polygon, multi_sub, double_sided, material = sent
    type, address, points, normals, uvs, faces, normal_faces, uv_faces, smoothing, sub_meshes = fields(polygon)
    assert_equal %w[3 40], [type, address]
    assert_equal [0, 0, 0, 1, 0, 0, 0, 1, 0], numbers(points.first(9))
    assert_equal 36, points.size
    assert_equal [0, 0, 1, 0, 0, 2, 0, 0, 3] * 4, numbers(normals)
    assert_equal 2, uvs.size
    assert_equal (0...12).map(&:to_s), faces
    assert_equal [faces, [faces, faces]], [normal_faces, uv_faces]
    assert_equal ["1"] * 12, smoothing
    # Per sub-mesh: address, index into the multi-material, faces.
    assert_equal ["-1", "0", ["1"], "-1", "1", ["3"], "-1", "2", %w[0 2]], sub_meshes
    assert_equal "13 #{FIRST_ITEM} [ 3 5 7 ]", multi_sub
    assert_equal ["27 40 1", "28 40 #{FIRST_ITEM}"], [double_sided, material]
    assert_equal FIRST_ITEM + 1, @user.CorvaneGetNextItemID
  end

  def test_texture_coordinates_are_scaled_and_divided_through
    # (u, v, q) with the scale (3, 5, 7): divided by q; a q of 0 or a component that is not
    # finite gives (1, 1, 1) first. The scales themselves are taken as given.
    front = [[1, 1, 2], [0.5, 0.25, 0], [Float::NAN, 1, 1]]
    back = [[1, Float::INFINITY, 1], [2, 4, -0.0], [4, 6, 2]]
    @user.CorvaneAddPolygonMesh(41, nil)
    @user.CorvaneAddTriangleToMesh(41, triangle(3, uvs: front, back_uvs: back, front_scale: [3, 5, 7]))
    @user.CorvaneAddTriangleToMesh(41, triangle(3, uvs: front, back_uvs: back, back_scale: [Float::INFINITY, 1, 1]))
    @user.CorvaneFinishPolygonMesh(41)
    front_uvs, back_uvs = fields(sent.first)[4]
    assert_equal [1.5, 2.5, 2, 3, 5, 1, 3, 5, 1, 0.5, 0.5, 2, 1, 1, 1, 1, 1, 1], numbers(front_uvs)
    assert_equal [1, 1, 1, 1, 1, 1, 2, 3, 2], numbers(back_uvs.first(9))
    assert_equal [Float::INFINITY, 1, 1], numbers(back_uvs[9, 3])
  end

  def test_an_empty_mesh_and_one_material
    mesh(42, [])
    mesh(43, [9, 9, 9])
    messages = sent
    assert_equal ["3 42 [ ] [ ] [ [ ] [ ] ] [ ] [ ] [ [ ] [ ] ] [ ] [ ]", "13 #{FIRST_ITEM} [ ]", "27 42 1",
                  "28 42 #{FIRST_ITEM}"], messages.first(4)
    assert_equal ["-1", "0", %w[0 1 2]], fields(messages[4])[9]
    assert_equal "13 #{FIRST_ITEM + 1} [ 9 ]", messages[5]
  end

  def test_an_unchanged_mesh_is_dropped_and_a_second_finish_keeps_the_material
    mesh(44, [2, 1])
    mesh(44, [2, 1])
    @user.CorvaneFinishPolygonMesh(44)
    messages = sent
    assert_equal ["3", "13 #{FIRST_ITEM} [ 1 2 ]", "27 44 1", "28 44 #{FIRST_ITEM}"],
                 [messages[0][0], *messages[1, 3]]
    # The same triangles again: the mesh is not sent, its new material is.
    assert_equal ["13 #{FIRST_ITEM + 1} [ 1 2 ]", "27 44 1", "28 44 #{FIRST_ITEM + 1}"], messages[4, 3]
    # Finished again without triangles: an empty body replaces the geometry, no new material.
    assert_equal ["3 44 [ ] [ ] [ [ ] [ ] ] [ ] [ ] [ [ ] [ ] ] [ ] [ ]", "27 44 1", "28 44 #{FIRST_ITEM + 1}"],
                 messages[7..]
  end

  def test_copies_of_finished_meshes_are_placed
    mesh(70000, [5])
    @user.CorvaneDuplicatePolygonMesh(70005, 70000)
    @user.CorvaneDuplicatePolygonMesh(70006, 70000)
    @user.CorvaneDuplicatePolygonMesh(70007, 12345)
    @user.CorvaneAddPolygonMesh(70001, false)
    @user.CorvaneAddTriangleToMesh(70001, triangle(5))
    @user.CorvaneDuplicatePolygonMesh(70008, 70001)
    mesh(80, [9, 4], emissive: true)
    @user.CorvaneDuplicatePolygonMesh(81, 80)
    messages = sent
    assert_equal ["1 70005 70000", "27 70005 1", "28 70005 #{FIRST_ITEM}",
                  "1 70006 70000", "27 70006 1", "28 70006 #{FIRST_ITEM}"], messages[4, 6]
    emissive = messages[10]
    assert_equal %w[2 80], fields(emissive).first(2)
    assert_equal 9, fields(emissive).size, "no sub-meshes"
    assert_equal ["27 80 1", "28 80 4"], messages[11, 2]
    assert_equal [emissive.sub("2 80 ", "2 81 "), "27 81 1", "28 81 4"], messages[13..]
  end

  def test_group_announcements
    @user.CorvaneAddGroup(4, 1)
    @user.CorvaneAddGroup(5, true)
    @user.CorvaneRemoveGroup(5)
    assert_equal ["5 4 0", "5 5 1"], sent
  end

  def test_mesh_calls_without_a_mesh_raise_before_anything_is_sent
    [-> { @user.CorvaneAddTriangleToMesh(50, triangle(1)) }, -> { @user.CorvaneFinishPolygonMesh(50) }]
      .zip(["AddTriangleToMeshError: No such mesh", "FinishPolygonMeshError: No such mesh"]).each do |call, text|
      assert_equal text, assert_raises(RuntimeError) { call.call }.message
      @user.CorvaneAddPolygonMesh(50, false)
      @user.CorvaneRemovePolygonMesh(50)
      assert_equal text, assert_raises(RuntimeError) { call.call }.message
    end
    @user.CorvaneAddPolygonMesh(51, false)
    @user.CorvaneClearPolygonMeshes
    assert_raises(RuntimeError) { @user.CorvaneFinishPolygonMesh(51) }
    assert_equal [], sent
  end

  def test_a_triangle_of_the_wrong_form_raises_and_leaves_the_mesh_unchanged
    @user.CorvaneAddPolygonMesh(52, false)
    @user.CorvaneAddTriangleToMesh(52, triangle(6))
    short = Object.new.tap { |o| o.define_singleton_method(:to_a) { [1, 2] } }
    not_an_array = Object.new.tap { |o| o.define_singleton_method(:to_a) { 3 } }
    {TypeError => [{points: nil}, {points: [[0, 0, 0], short, [0, 0, 0]]}, {uvs: [not_an_array] * 3},
                   {doubleMatItemID: nil}, {normals: [[0, 0, "z"]] * 3}],
     NoMethodError => [{frontScaleUVW: Object.new}]}.each do |error, cases|
      cases.each do |change|
        bad = triangle(6)
        change.each { |name, value| bad.instance_variable_set("@#{name}", value) }
        assert_raises(error, change.inspect) { @user.CorvaneAddTriangleToMesh(52, bad) }
      end
    end
    @user.CorvaneFinishPolygonMesh(52)
    assert_equal ["-1", "0", ["0"]], fields(sent.first)[9]
  end

  def test_meshes_are_built_unconnected_and_a_failed_finish_keeps_the_triangles
    @user.CorvaneDisconnect
    @user.CorvaneAddPolygonMesh(53, false)
    @user.CorvaneAddTriangleToMesh(53, triangle(8))
    @user.CorvaneRemoveGroup(3)
    assert_equal "Connection lost", assert_raises(Corvane::CVIOError) { @user.CorvaneFinishPolygonMesh(53) }.message
    assert_raises(Corvane::CVIOError) { @user.CorvaneAddGroup(3, false) }
    @user.CorvaneInitialise
    @user.CorvaneClearScene
    @user.CorvaneFinishPolygonMesh(53)
    @user.CorvaneDisconnect
    messages = eventually { (m = @renderer.messages).count("37") == 2 && m }
    messages = messages[messages.rindex("21") + 1..-2]
    assert_equal %w[3 53], fields(messages.first).first(2)
    assert_equal 9, fields(messages.first)[2].size
  end

  def light(item, **props)
    colour = Object.new.tap { |o| o.define_singleton_method(:sketchup_color) { Sketchup::Color.new(255, 255, 255) } }
    values = {colour: colour, intensity: 1, dimmer: 1, diameter: 0, width: 1, height: 2, spread: 30}.merge(props)
    light_props = object(values).tap { |o| o.define_singleton_method(:getIESData) { nil } }
    object(lightProps: light_props, itemID: item, castShadows: true)
  end

  LIGHTS = {CorvaneSendPointLight: "7", CorvaneSendSpotLight: "8", CorvaneSendIESLight: "7",
            CorvaneSendAreaLight: "7", CorvaneSendLightPortal: "11"}.freeze

  def test_each_light_method_sends_its_one_record
    require File.join(FIXTURES, "host_model")
    LIGHTS.each_key.with_index { |name, i| @user.public_send(name, light(90 + i)) }
    assert_raises(TypeError) { @user.CorvaneSendSpotLight(light(99, spread: nil)) }
    messages = sent
    assert_equal LIGHTS.values, messages.map { |m| m.split.first }
    assert_equal (90..94).map(&:to_s), messages.map { |m| m.split[1] }
    LIGHTS.each_key do |name|
      assert_equal "#{name} error", assert_raises(Corvane::CVIOError) { @user.public_send(name, light(1)) }.message
    end
  end

  def test_kinds_and_argument_counts
    {CorvaneAddGroup: 2, CorvaneRemoveGroup: 1, CorvaneAddPolygonMesh: 2, CorvaneDuplicatePolygonMesh: 2,
     CorvaneAddTriangleToMesh: 2, CorvaneFinishPolygonMesh: 1, CorvaneRemovePolygonMesh: 1,
     CorvaneClearPolygonMeshes: 0, **LIGHTS.transform_values { 1 }}.each do |name, count|
      assert_equal count, X.instance_method(name).arity, name
      refute X.respond_to?(name), name
    end
  end
end
