/*
 * Holds messages in two queues: Add sorts each into one, Merge joins whole lists, and ApplyAll
 * drains them through PopNext, which looks at the cancel queue first on every pop.
 */
#include "scene/ChangeList.h"

#include <iterator>
#include <utility>

#include "scene/ApplyMessage.h"
#include "scene/IsCancelRender.h"
#include "scene/SceneChangeApplier.h"

namespace Orvex {
namespace {

// An empty target takes the whole deque by swap, without moving single messages; `from` ends empty
// either way.
void Append(std::deque<ChangeList::Message>& to, std::deque<ChangeList::Message>& from)
{
    if (to.empty()) {
        to.swap(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

} // namespace

void ChangeList::Add(Message message)
{
    // The message must not be null. The queue is chosen before the move, so a throw leaves both
    // queues unchanged.
    auto& queue = IsCancelRender(*message) ? cancel_ : main_;
    queue.push_back(std::move(message));
}

ChangeList::Message ChangeList::PopNext()
{
    auto& queue = cancel_.empty() ? main_ : cancel_;
    Message next = std::move(queue.front());
    queue.pop_front();
    return next;
}

void ChangeList::Merge(ChangeList& other)
{
    Append(main_, other.main_);
    Append(cancel_, other.cancel_);
}

void ChangeList::ApplyAll(NodeTable& nodeTable, RendererInterface& renderer)
{
    if (!HasChanges())
        return;
    SceneChangeApplier applier { &nodeTable, &renderer, false };
    // The stop flag is read before each pop, so the message that sets it is the last one removed.
    while (HasChanges() && !applier.stop)
        ApplyMessage(*PopNext(), applier);
}

void ChangeList::Clear()
{
    main_.clear();
    cancel_.clear();
}

} // namespace Orvex
