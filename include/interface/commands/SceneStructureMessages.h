#pragma once
// Messages that edit the node tree and the attributes of existing nodes.
#include <cstdint>
#include <optional>
#include <string>

#include "interface/Subclassable.h"
#include "interface/commands/FieldBlocks.h"
#include "interface/commands/MessageShapes.h"

namespace Orvex::Interface {

// Moves `child` under `parent`; the parent comes first on the wire.
class SetParent : public Subclass<SetParent> {
 public:
  std::int32_t parent = -1;
  std::int32_t child = -1;
};

template <class Io>
void Fields(Io& io, SetParent& m) {
  io(m.parent, m.child);
}

class SetName : public Subclass<SetName> {
 public:
  std::int32_t address = -1;
  std::string name;
};

template <class Io>
void Fields(Io& io, SetName& m) {
  io(m.address, m.name);
}

// Binds a colour map to a numbered slot of a map holder; no map clears the slot.
class SetMap : public Subclass<SetMap> {
 public:
  std::int32_t address = -1;
  std::uint32_t slot = 0;
  std::optional<std::uint32_t> map;
  // Blend weight of the map against the holder's own value.
  float amount = 0;
};

template <class Io>
void Fields(Io& io, SetMap& m) {
  io(m.address, m.slot, m.map, m.amount);
}

class SetTransform : public Subclass<SetTransform> {
 public:
  std::int32_t address = -1;
  // The node's local transform.
  Transform4x3 transform;
};

template <class Io>
void Fields(Io& io, SetTransform& m) {
  io(m.address, m.transform);
}

class SetDoubleSided : public SetAttribute<SetDoubleSided, bool> {};

// No material removes the node's own material.
class SetMaterial : public SetAttribute<SetMaterial, std::optional<std::uint32_t>> {};

class SetOpacity : public SetAttribute<SetOpacity, float> {};

class SetActiveCamera : public AddressCommand<SetActiveCamera> {};

// Removes the node and everything below it.
class DeleteNode : public AddressCommand<DeleteNode> {};

// Makes the section plane its parent's active section plane.
class ActivateSectionPlane : public AddressCommand<ActivateSectionPlane> {};

class SectionPlanesEnabled : public Subclass<SectionPlanesEnabled> {
 public:
  bool enabled = true;
};

template <class Io>
void Fields(Io& io, SectionPlanesEnabled& m) {
  io(m.enabled);
}

}  // namespace Orvex::Interface
