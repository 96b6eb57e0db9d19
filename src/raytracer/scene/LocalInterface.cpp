#include "scene/LocalInterface.h"

#include <utility>

namespace Orvex {

LocalInterface::LocalInterface(LocalInterfaceClient* client)
    : client_(client)
    , pending_(std::make_unique<ChangeList>())
{
}

void LocalInterface::Push(std::shared_ptr<Interface::Subclassable> message)
{
    pending_->Add(std::move(message));
}

void LocalInterface::Flush()
{
    if (client_ == nullptr || !pending_->HasChanges())
        return;
    // The new list is in place before the client runs, so the interface keeps one even when
    // the client throws.
    std::unique_ptr<ChangeList> full = std::exchange(pending_, std::make_unique<ChangeList>());
    client_->SubmitChanges(std::move(full));
}

} // namespace Orvex
