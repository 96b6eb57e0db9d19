#pragma once
// Small value blocks shared by many messages: colours, points, index triples and transforms.
#include <array>
#include <cstdint>

namespace Orvex::Interface {

// Same layout as the engine's Orvex::Colour: four floats, linear and unbounded.
struct Colour {
  float r = 0, g = 0, b = 0, a = 1;

  bool operator==(const Colour&) const = default;
};

template <class Io>
void Fields(Io& io, Colour& c) {
  io(c.r, c.g, c.b, c.a);
}

struct Point3 {
  float x = 0, y = 0, z = 0;

  bool operator==(const Point3&) const = default;
};

template <class Io>
void Fields(Io& io, Point3& p) {
  io(p.x, p.y, p.z);
}

// One triangular face: an index per corner.
struct IndexTriple {
  std::uint32_t a = 0, b = 0, c = 0;

  bool operator==(const IndexTriple&) const = default;
};

template <class Io>
void Fields(Io& io, IndexTriple& t) {
  io(t.a, t.b, t.c);
}

// Four rows of three: the images of the x, y and z axes, then the translation.
struct Transform4x3 {
  std::array<std::array<float, 3>, 4> rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};

  bool operator==(const Transform4x3&) const = default;
};

template <class Io>
void Fields(Io& io, Transform4x3& t) {
  for (auto& row : t.rows) io(row[0], row[1], row[2]);
}

}  // namespace Orvex::Interface
