# The host's model classes as far as the light converters call them: colours, points and
# vectors, component definitions and their entities, faces with their triangle meshes, edges.
module Geom
  Point3d = Struct.new(:x, :y, :z)
  Vector3d = Struct.new(:x, :y, :z)

  # Points and normals are numbered from 1; a polygon lists its points' numbers, negated
  # where the edge after the point is hidden.
  class PolygonMesh
    attr_reader :asked_flags

    def initialize(points, normals, polygons, asked_flags)
      @points, @normals, @polygons, @asked_flags = points, normals, polygons, asked_flags
    end

    def count_polygons = @polygons.length
    def polygon_at(index) = @polygons.fetch(index - 1)
    def polygon_points_at(index) = polygon_at(index).map { |i| @points.fetch(i.abs - 1) }
    def normal_at(index) = @normals.fetch(index - 1)
  end
end

module Sketchup
  Color = Struct.new(:red, :green, :blue)

  class Entity; end

  class Edge < Entity; end

  # A planar face: its corners as a fan of triangles, every point with the face's normal.
  class Face < Entity
    attr_reader :mesh_calls

    def initialize(corners, normal)
      @corners, @normal = corners, normal
      @mesh_calls = []
    end

    def mesh(flags)
      @mesh_calls << flags
      points = @corners.map { |c| Geom::Point3d.new(*c) }
      normals = @corners.map { Geom::Vector3d.new(*@normal) }
      polygons = (1...@corners.length - 1).map { |i| [1, -(i + 1), i + 2] }
      Geom::PolygonMesh.new(points, normals, polygons, flags)
    end
  end

  class Entities
    def initialize(items) = @items = items
    def length = @items.length
    def at(index) = @items[index]
  end

  ComponentDefinition = Struct.new(:entities)
  ComponentInstance = Struct.new(:definition)
end
