require_relative "helper"
require File.join(FIXTURES, "materials")

load_module

# Materials and their maps as the renderer decodes them.
class MaterialExportTest < Minitest::Test
  X = Corvane::RubyExtension
  M = MaterialFixtures
  FIRST = 0x10000

  MAP_COMMON = %w[mapInt1 mapInt2 environmentMapping coordinateSource channel channelCheck transformAboutOrigin
                  uvwOffset:3 uvwScale:3 uvwRotation:3 mirrorU mirrorV tileU tileV blur blurOffset coordinatePlane
                  uvNoise uvNoiseAnimate uvNoiseAmount uvNoiseLevels uvNoiseSize uvNoisePhase].freeze
  FIELDS = {
    "12" => %w[address casts_shadows colour:4 specular_color:4 reflection_color:4 lacquer_color:4 volume_color:4
               filter_color:4 specular_index ior custom_reflectivity facing_reflectivity glancing_reflectivity
               reflectivity outer_index specular_roughness anisotropy_u anisotropy_v reflection_glossiness roughness
               diffuse_amount gloss_lobe_weight gloss_lobe_exponent anisotropy_rotation lacquer_thickness
               reflection_cutoff refraction_cutoff glossy_samples volume_range color_temperature luminance
               light_emitting ao_max_distance ao_factor ambient_occlusion reflection_max_raydepth
               refraction_max_raydepth ao_number_of_samples fixed_anisotropy_frame transparency thin_wall flag_b
               visible_in_reflections],
    "55" => %w[address] + MAP_COMMON +
            %w[fileName filtering monoSource rgbSource alphaSource noPremultiply cropEnabled cropMode cropU cropV
               cropWidth cropHeight cropFlag cropValue invert clamp alphaFromRgb useTables perChannel outputAmount
               rgbOffset rgbLevel curvesValue redTable:list greenTable:list blueTable:list monoTable:list
               outsideColour:4],
    "56" => %w[address] + MAP_COMMON + %w[colour1:4 colour2:4 phase size levels thresholdHigh thresholdLow noiseKind]
  }.freeze

  # The fields of a decoded Kiv, Texture2D or Noise line by name.
  def decode(line)
    tokens = line.split(" ")
    type = tokens.shift
    FIELDS.fetch(type).to_h do |field|
      name, size = field.split(":")
      value = if size == "list"
                tokens.shift
                tokens.slice!(0, tokens.index("]") + 1)[0..-2].map(&:to_f)
              elsif size
                tokens.shift(size.to_i).map(&:to_f)
              else
                token = tokens.shift
                token.start_with?('"') ? token[1..-2] : token.to_f
              end
      [name, value]
    end.tap { assert_empty tokens, line }
  end

  # Map and material records shortened to their type, address and file.
  def outline(line)
    case line.split(" ").first
    when "12", "56" then line.split(" ").first(2).join(" ")
    when "55" then "55 #{decode(line)['address'].to_i} #{decode(line)['fileName']}"
    else line
    end
  end

  def setup
    Sketchup.reset
    @renderer = RecordingRenderer.start
    @user = Object.new.extend(X)
    assert_equal false, @user.CorvaneInitialise
    @user.CorvaneClearScene
  end

  def teardown
    @user.CorvaneSetInputGamma(1.0)
    @user.CorvaneDisconnect
    @renderer.stop
  end

  # What reached the renderer after the ClearScene, once the disconnect has flushed it.
  def sent
    @user.CorvaneDisconnect
    messages = @renderer.messages_until("37")
    messages[(messages.index("21") + 1)..-2]
  end

  def set(slot, id, amount = 1) = ["55 #{id}", "23 0 #{id}", "25 7 #{slot} #{id} #{amount}"]

  def test_a_material_and_its_maps_in_id_order
    bump = "0.300000012"
    cases = [
      ["a jpg texture binds slot 0 and clears the bump slots", {diffuse: "/t/wood.jpg"}, {},
       ["55 65536 /t/wood.jpg", "23 0 65536", "25 7 0 65536 1", "25 7 25 - 0", "25 7 26 - 0"]],
      ["a png texture adds its cut-out and alpha variant", {diffuse: "/t/wood.png"}, {},
       ["55 65536 /t/wood.png", "23 0 65536", "25 7 0 65536 1", "55 65537 /t/wood.png", "23 0 65537",
        "25 7 22 65537 1", "55 65538 /t/wood.png", "23 0 65538", "25 7 24 65538 1", "25 7 25 - 0", "25 7 26 - 0"]],
      ["no texture clears six slots, then bump noise", {}, {bump_amount: 0.5},
       ["25 7 22 - 0", "25 7 24 - 0", "25 7 1 - 0", "25 7 6 - 0", "25 7 2 - 0", "25 7 7 - 0",
        "56 65536", "23 0 65536", "25 7 25 65536 50", "25 7 26 - 0"]],
      ["every map, with the diffuse texture substituted", {diffuse: "/t/wood.png"},
       {opacity: 0.5, transparency_map: "/t/a.png", specular_color_map: "/t/s.png",
        reflection_color_map: "useDiffuseMap", filter_color_map: "/t/f.png", bump_map: "/t/b.png", bump_amount: 0.3,
        reflective_bump_map: "/t/rb.png"},
       ["55 65536 /t/wood.png", "23 0 65536", "25 7 0 65536 1", "55 65537 /t/a.png", "23 0 65537",
        "25 7 22 65537 1", "55 65538 /t/wood.png", "23 0 65538", "25 7 24 65538 1", "55 65539 /t/s.png",
        "23 0 65539", "25 7 1 65539 1", "55 65540 /t/wood.png", "23 0 65540", "25 7 6 65540 1",
        "55 65541 /t/wood.png", "23 0 65541", "25 7 2 65541 1", "55 65542 /t/f.png", "23 0 65542",
        "25 7 7 65542 1", "55 65543 /t/b.png", "23 0 65543", "25 7 25 65543 #{bump}", "55 65544 /t/rb.png",
        "23 0 65544", "25 7 26 65544 1"]],
      ["a transparent material takes the id of slot 6 and sends no map", {diffuse: "/t/wood.jpg"},
       {opacity: 0.5, is_tansparent_material: true, reflection_color_map: "/t/r.png"},
       ["55 65536 /t/wood.jpg", "23 0 65536", "25 7 0 65536 1", "55 65538 /t/r.png", "23 0 65538",
        "25 7 2 65538 1", "25 7 25 - 0", "25 7 26 - 0"]],
      ["the diffuse override clears the six slots but not slot 0", {diffuse: "/t/wood.png"},
       {diffuseOverrideFlag: true, specular_color_map: "/t/s.png"},
       ["25 7 22 - 0", "25 7 24 - 0", "25 7 1 - 0", "25 7 6 - 0", "25 7 2 - 0", "25 7 7 - 0", "25 7 25 - 0",
        "25 7 26 - 0"]],
      ["an ignored diffuse map clears slot 0", {diffuse: "/t/wood.jpg"}, {ignore_diffuse_map: true},
       ["25 7 0 - 0", "25 7 25 - 0", "25 7 26 - 0"]],
      ["the bump map takes the diffuse texture", {diffuse: "/t/wood.jpg"},
       {bump_map: "useDiffuseMap", bump_amount: 0.3},
       ["55 65536 /t/wood.jpg", "23 0 65536", "25 7 0 65536 1", "55 65537 /t/wood.jpg", "23 0 65537",
        "25 7 25 65537 #{bump}", "25 7 26 - 0"]],
      ["without a diffuse file the bump map takes the diffuse map", {},
       {diffuse_map: "/t/d.png", bump_map: "useDiffuseMap", bump_amount: 0.3},
       ["25 7 22 - 0", "25 7 24 - 0", "25 7 1 - 0", "25 7 6 - 0", "25 7 2 - 0", "25 7 7 - 0",
        "55 65536 /t/d.png", "23 0 65536", "25 7 25 65536 #{bump}", "25 7 26 - 0"]],
      ["with neither the substitution is empty and the slot is cleared", {},
       {bump_map: "useDiffuseMap", reflective_bump_map: "useDiffuseMap"},
       ["25 7 22 - 0", "25 7 24 - 0", "25 7 1 - 0", "25 7 6 - 0", "25 7 2 - 0", "25 7 7 - 0", "25 7 25 - 0",
        "25 7 26 - 0"]],
      ["the word in another case is a file name", {}, {bump_map: "UseDiffuseMap"},
       ["25 7 22 - 0", "25 7 24 - 0", "25 7 1 - 0", "25 7 6 - 0", "25 7 2 - 0", "25 7 7 - 0",
        "55 65536 UseDiffuseMap", "23 0 65536", "25 7 25 65536 0", "25 7 26 - 0"]]
    ]
    cases.each do |_, instance, params, _|
      @user.CorvaneClearScene
      @user.CorvaneSendMaterialInstance(M.instance(**instance), M.params(**params))
      @user.CorvaneSendRenderResolution(1, 1)
    end
    records = sent.slice_after { |line| line.start_with?("38 ") }.map { |batch| batch - ["21"] }
    cases.zip(records).each do |(name, _, _, maps), lines|
      assert_equal ["12 7", "23 0 7"] + maps + ['38 1 1 ""'], lines.map { |line| outline(line) }, name
    end
  end

  def test_map_fields
    @user.CorvaneSendMaterialInstance(M.instance(diffuse: "/t/wood.png", back_face: true),
                                      M.params(opacity: 0.75, bump_amount: 0.5, uvScale: M.uv_scale(2, 3)))
    @user.CorvaneClearScene
    @user.CorvaneSendMaterialInstance(M.instance(diffuse: "/t/wood.jpg", back_face: 1),
                                      M.params(transparency_map: "/t/a.png", opacity: 0.75))
    maps = sent.select { |line| line.start_with?("55 ", "56 ") }.map { |line| decode(line) }
    diffuse, cutout, variant, transparency, noise, front, mask = maps
    placement = {"transformAboutOrigin" => 1, "tileU" => 1, "tileV" => 1, "blur" => 0.5, "alphaSource" => 2,
                 "uvwScale" => [2, 3, 1], "channel" => 1}
    {
      diffuse => placement.merge("coordinateSource" => 3, "rgbSource" => 0, "invert" => 0, "clamp" => 0,
                                 "rgbOffset" => 0, "outputAmount" => 1, "outsideColour" => [0, 0, 0, 0]),
      cutout => placement.merge("coordinateSource" => 0, "rgbSource" => 1, "invert" => 1, "clamp" => 1,
                                "rgbOffset" => -0.25),
      variant => placement.merge("coordinateSource" => 0, "rgbSource" => 1, "invert" => 0, "clamp" => 0,
                                 "rgbOffset" => 0.1, "outsideColour" => [1, 1, 1, 1]),
      transparency => placement.merge("coordinateSource" => 0, "rgbSource" => 0, "invert" => 0, "clamp" => 1,
                                      "rgbOffset" => 0.25),
      noise => {"channel" => 1, "blur" => 0.5, "tileU" => 0, "uvwScale" => [1, 1, 1], "colour1" => [0, 0, 0, 1],
                "colour2" => [1, 1, 1, 1], "size" => 2, "noiseKind" => 1, "levels" => 3, "thresholdHigh" => 1},
      # The instance's side is a true test: 1 is not true.
      front => {"channel" => 0, "uvwScale" => [1, 1, 1], "coordinateSource" => 3},
      mask => {"fileName" => "/t/a.png", "channel" => 0, "rgbSource" => 0, "invert" => 0, "clamp" => 1,
               "rgbOffset" => 0.25}
    }.each do |map, expected|
      expected.each do |field, value|
        assert_in_delta_all value, map.fetch(field), "#{map['address'].to_i} #{field}"
      end
    end
    assert_equal 9, maps.size
  end

  def assert_in_delta_all(expected, actual, message)
    return assert_equal(expected, actual, message) if expected.is_a?(String)
    Array(expected).zip(Array(actual)).each { |e, a| assert_in_delta e, a, 1e-6, message }
  end

  def test_material_record_from_the_settings
    half = M::HostColour.new(127.5, 63.75, 0)
    cases = [
      [{colour: half, volume_range: 2.0}, {"colour" => [0.5, 0.25, 0, 1], "volume_color" => [1, 0.5, 0, 1]}],
      [{colour: half, volume_range: 0.0}, {"volume_color" => [0.5, 0.25, 0, 1], "volume_range" => 0}],
      [{light_emitting: 1, luminance: 1500.0}, {"light_emitting" => 1, "luminance" => 1}],
      [{light_emitting: 0, luminance: 1500.0}, {"light_emitting" => 0, "luminance" => 1500}],
      [{specular_glossiness: 1.0}, {"specular_roughness" => 1e-5}],
      [{specular_glossiness: Float::NAN}, {"specular_roughness" => 1e-5}],
      [{anisotropy_amount: 0.0, anisotropy_rotation: 90}, {"anisotropy_u" => 5, "anisotropy_v" => 5,
                                                           "anisotropy_rotation" => 1.5707964}],
      [{anisotropy_amount: 0.5}, {"anisotropy_u" => 10, "anisotropy_v" => 2.5}],
      [{reflection_max_raydepth: 300, refraction_max_raydepth: -1},
       {"reflection_max_raydepth" => 255, "refraction_max_raydepth" => 255}],
      [{reflection_max_raydepth: 256, refraction_max_raydepth: 512},
       {"reflection_max_raydepth" => 255, "refraction_max_raydepth" => 255}],
      [{reflection_max_raydepth: 255, refraction_max_raydepth: 0},
       {"reflection_max_raydepth" => 255, "refraction_max_raydepth" => 0}],
      [{ambient_occlusion: 0}, {"ambient_occlusion" => 0, "ao_number_of_samples" => 0}],
      [{ambient_occlusion: 1}, {"ambient_occlusion" => 1, "ao_number_of_samples" => 16}],
      [{opacity: 0.25}, {"transparency" => 0.75}],
      [{casts_shadows: nil}, {"casts_shadows" => 0}],
      [{casts_shadows: 0}, {"casts_shadows" => 1}],
      [{custom_reflectivity: 2, thin_wall: 1, visible_in_reflections: 0},
       {"custom_reflectivity" => 0, "thin_wall" => 1, "visible_in_reflections" => 0}],
      [{specular_color: M::BLACK, specular_index: 2.5, ior: 1.33, glossy_samples: -3, color_temperature: 3000.0},
       {"specular_color" => [0, 0, 0, 1], "specular_index" => 2.5, "ior" => 1.33, "glossy_samples" => -3,
        "color_temperature" => 3000, "outer_index" => 1, "diffuse_amount" => 1, "flag_b" => 0}]
    ]
    cases.each { |params, _| @user.CorvaneSendMaterialInstance(M.instance(id: 9), M.params(**params)) }
    @user.CorvaneSetInputGamma(2.2)
    @user.CorvaneSendMaterialInstance(nil, M.params(colour: M::HostColour.new(255, 128, 0)))
    materials = sent.select { |line| line.start_with?("12 ") }.map { |line| decode(line) }
    cases.zip(materials).each do |(params, expected), material|
      assert_equal 9, material["address"]
      expected.each { |field, value| assert_in_delta_all value, material.fetch(field), "#{params} #{field}" }
    end
    # No instance: address 1, no texture of its own.
    assert_equal 1, materials.last["address"]
    assert_in_delta_all [1, 0.2195, 0, 1], materials.last["colour"].map { |c| c.round(4) }, "gamma"
    assert_equal cases.size + 1, materials.size
  end

  def test_a_setting_that_cannot_be_read_sends_nothing
    [
      [TypeError, M.instance, M.params(opacity: nil)],
      [TypeError, M.instance, M.params(bump_map: nil)],
      [TypeError, M.instance, M.params(light_emitting: nil)],
      [TypeError, M.instance, M.params(colour: nil)],
      [TypeError, M.instance, M.params(uvScale: M.uv_scale(nil, 1))],
      [TypeError, M.object(diffuseFileName: "", isBackFace: false, itemID: nil), M.params],
      [TypeError, M.object(diffuseFileName: nil, isBackFace: false, itemID: 7), M.params],
      # Another kind of object has none of the settings.
      [TypeError, M.instance, 42]
    ].each do |error, instance, params|
      assert_raises(error) { @user.CorvaneSendMaterialInstance(instance, params) }
    end
    @user.CorvaneDeleteNode(3)
    assert_equal ["34 3"], sent
  end

  def test_double_sided_default_and_simple_texture_materials
    @user.CorvaneSendDoubleSidedMaterial(M.object(itemID: 9, frontMatItemID: 7, backMatItemID: 8))
    @user.CorvaneSendDefaultMaterial(M.object(itemID: 10))
    assert_equal FIRST, X.CreateSimpleTextureMaterial("/t/a.JPG")
    assert_equal FIRST + 2, X.CreateSimpleTextureMaterial("/t/b.png")
    assert_equal FIRST + 5, @user.CorvaneGetNextItemID
    lines = sent
    assert_equal ["14 9 7 8", "12 10", "12 65536", "23 0 65536", "55 65537 /t/a.JPG", "25 65536 0 65537 1",
                  "12 65538", "23 0 65538", "55 65539 /t/b.png", "25 65538 0 65539 1", "55 65540 /t/b.png",
                  "25 65538 24 65540 1"], lines.map { |line| outline(line) }
    default = decode(lines[1])
    {"colour" => [1, 1, 1, 1], "reflection_color" => [1, 1, 1, 1], "specular_color" => [0, 0, 0, 1],
     "specular_index" => 1, "ior" => 1, "specular_roughness" => 0.1, "reflectivity" => 0,
     "reflection_glossiness" => 0, "glossy_samples" => 1, "transparency" => 0, "casts_shadows" => 1,
     "reflection_max_raydepth" => 255}.each { |field, value| assert_in_delta_all value, default[field], field }
    assert_equal default, decode(lines[2]).merge("address" => 10.0)
    texture, variant = decode(lines[4]), decode(lines[10])
    assert_equal [[1, 1, 1], 0, 3, 2], texture.values_at("uvwScale", "channel", "coordinateSource", "alphaSource")
    assert_equal [1, 0, 0], variant.values_at("rgbSource", "channel", "coordinateSource")
  end

  def test_failures_raise_their_own_errors
    @user.CorvaneDisconnect
    {
      "Send KivZav material error" => -> { @user.CorvaneSendMaterialInstance(M.instance, M.params) },
      "Send double sided material error" =>
        -> { @user.CorvaneSendDoubleSidedMaterial(M.object(itemID: 1, frontMatItemID: 2, backMatItemID: 3)) },
      "Send default material error" => -> { @user.CorvaneSendDefaultMaterial(M.object(itemID: 1)) },
      "CreateSimpleTextureMaterial error" => -> { X.CreateSimpleTextureMaterial("/t/a.png") }
    }.each { |text, call| assert_equal text, assert_raises(Corvane::CVIOError, &call).message }
    assert_raises(TypeError) { X.CreateSimpleTextureMaterial(nil) }
  end

  def test_kinds_and_argument_counts
    methods = {CorvaneSendMaterialInstance: 2, CorvaneSendDoubleSidedMaterial: 1, CorvaneSendDefaultMaterial: 1}
    methods.each do |name, count|
      assert_equal count, X.instance_method(name).arity
      refute X.respond_to?(name)
    end
    assert_equal 1, X.method(:CreateSimpleTextureMaterial).arity
    refute X.method_defined?(:CreateSimpleTextureMaterial)
  end
end
