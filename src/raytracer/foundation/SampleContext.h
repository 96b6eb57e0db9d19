#pragma once
// The record handed to a visitor with each sample: one per level of a walk, built on the
// stack from its parent.
#include "foundation/Vector.h"

#include <optional>

namespace Orvex {

class ColourMap2D;
class Material;
class MaterialSample;

struct SampleContext {
    const SampleContext* parent = nullptr;
    // The point the subtree is seen from: the camera below a framebuffer sample, the
    // nearest material sample's hit further down.
    std::optional<Point> position;
    // A material sample building contexts for its children puts its material in the
    // first and clears the second; a child built by a walk takes its first from the
    // parent's second.
    const Material* material = nullptr;
    const Material* secondMaterial = nullptr;
    const MaterialSample* materialSample = nullptr;  // the nearest one above
    std::optional<Vector2> imagePosition;             // normalised image-plane coordinates
    std::optional<float> footprint;                   // half-width in image coordinates
    const ColourMap2D* environmentMap = nullptr;      // replaces the background map below
    bool recordPositions = false;
    float weight = 1.0f;
    std::optional<float> extraValue;

    // A root: nothing present, null pointers, weight 1.
    SampleContext() = default;

    // The context a walk builds for a child: it records the parent, leaves the position
    // unset, takes the parent's second material as its first and copies the rest.
    static SampleContext ChildOf(const SampleContext& parent);
};

inline SampleContext SampleContext::ChildOf(const SampleContext& parent)
{
    SampleContext child = parent;
    child.parent = &parent;
    child.position.reset();
    child.material = parent.secondMaterial;
    child.secondMaterial = nullptr;
    return child;
}

}  // namespace Orvex
