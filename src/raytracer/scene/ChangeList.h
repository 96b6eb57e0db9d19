#pragma once
// A queue of received messages on its way from the server thread to the render thread.
// Cancel requests overtake everything else; all other messages keep their arrival order.
#include <deque>
#include <memory>

#include "interface/Subclassable.h"

namespace Orvex {

class NodeTable;
class RendererInterface;

class ChangeList {
public:
    using Message = std::shared_ptr<Interface::Subclassable>;

    ChangeList() = default;
    ChangeList(const ChangeList&) = delete;
    ChangeList& operator=(const ChangeList&) = delete;

    // CancelRender joins the cancel queue, every other message the main queue. Throws
    // StreamDesync for a message whose type index names no class.
    void Add(Message message);
    bool HasChanges() const { return !main_.empty() || !cancel_.empty(); }
    // The oldest cancel request, else the oldest other message. Only while HasChanges.
    Message PopNext();
    // Appends both queues of `other`, in order, behind this list's, and empties `other`.
    void Merge(ChangeList& other);
    void Clear();

    // Applies the messages in order (ApplyMessage, on the render thread) until the list is
    // empty or a handler asks to stop; what is left stays queued, in order. A handler's
    // exception leaves with its message already removed.
    void ApplyAll(NodeTable& nodeTable, RendererInterface& renderer);

private:
    std::deque<Message> main_;
    std::deque<Message> cancel_;
};

} // namespace Orvex
