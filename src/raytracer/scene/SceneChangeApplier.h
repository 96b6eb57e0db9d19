#pragma once
// The context that one application of a change list gives every message handler.
namespace Orvex {

class NodeTable;
class RendererInterface;

struct SceneChangeApplier {
    NodeTable* nodeTable = nullptr;
    RendererInterface* renderer = nullptr;
    // Set by CancelRender and by SaveImageAs without its continue flag: the messages behind
    // wait for the next application.
    bool stop = false;
};

} // namespace Orvex
