#pragma once

#include "scene/SceneNode.h"

// A node without behaviour of its own: it only gives an address to messages the renderer does
// not otherwise use, so that references to it resolve.
class Asserter : public Orvex::SceneNode {
public:
    ~Asserter() override = default;
};
