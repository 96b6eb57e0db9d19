#pragma once
// The renderer's end of the protocol: collects the messages of one connection and hands
// them to its client in batches. Used on the server thread only.
#include <memory>

#include "interface/OrvexInterface.h"
#include "scene/ChangeList.h"
#include "scene/LocalInterfaceClient.h"

namespace Orvex {

class LocalInterface final : public OrvexInterface {
public:
    // `client` is not owned and may be null.
    explicit LocalInterface(LocalInterfaceClient* client);

    void Push(std::shared_ptr<Interface::Subclassable> message) override;
    // Hands the pending list to the client and starts a new one; nothing when the list is
    // empty or there is no client. Messages still pending when the interface goes are dropped.
    void Flush() override;

private:
    LocalInterfaceClient* client_;
    std::unique_ptr<ChangeList> pending_;
};

} // namespace Orvex
