# The scripts' material objects as the extension reads them: host colours, the material
# instance (its own texture, the side it is on, its address) and the parameter object of the
# shader settings, with the values a new material of the scripts starts with.
module MaterialFixtures
  # A host colour: channels 0 to 255.
  class HostColour
    attr_reader :red, :green, :blue

    def initialize(red, green, blue)
      @red, @green, @blue = red, green, blue
    end
  end

  WHITE = HostColour.new(255, 255, 255)
  BLACK = HostColour.new(0, 0, 0)

  PARAMETERS = {
    colour: WHITE, opacity: 1.0, casts_shadows: true, roughness: 0.0, bump_amount: 0.0,
    specular_color: WHITE, specular_index: 1.5, specular_glossiness: 0.5,
    reflection_color: WHITE, reflectivity: 0.0, reflection_glossiness: 1.0, glossy_samples: 8,
    reflective_bump: 0.0, custom_reflectivity: 0, facing_reflectivity: 0.1, glancing_reflectivity: 1.0,
    anisotropy_amount: 0.0, anisotropy_rotation: 0.0, lacquer_color: WHITE, lacquer_thickness: 0.0,
    transparency: 0.0, ior: 1.5, volume_range: 0.0, thin_wall: 0, color_temperature: 6500.0,
    visible_in_reflections: 1, filter_color: WHITE, luminance: 0.0, light_emitting: 0,
    reflection_max_raydepth: 8, reflection_cutoff: 0.01, refraction_max_raydepth: 8, refraction_cutoff: 0.01,
    ambient_occlusion: 0, ao_number_of_samples: 16, ao_max_distance: 10.0, ao_factor: 1.0,
    diffuseOverrideFlag: false, diffuse_map: "", bump_map: "", roughness_map: "", specular_color_map: "",
    reflection_color_map: "", reflection_glossiness_map: "", reflective_bump_map: "", lacquer_color_map: "",
    lacquer_thickness_map: "", transparency_map: "", filter_color_map: "", luminance_map: "", cutout_map: "",
    environment_map: "", uvScale: nil, ignore_diffuse_map: false, is_tansparent_material: false
  }.freeze

  def self.object(variables)
    Object.new.tap { |o| variables.each { |name, value| o.instance_variable_set("@#{name}", value) } }
  end

  def self.instance(diffuse: "", back_face: false, id: 7)
    object(diffuseFileName: diffuse, isBackFace: back_face, itemID: id)
  end

  def self.params(**overrides)
    object(PARAMETERS.merge(overrides))
  end

  def self.uv_scale(width, height)
    object(width: width, height: height)
  end
end
