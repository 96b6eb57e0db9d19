#pragma once
#include <memory>

namespace Orvex {

class ChangeList;

// Receives the full change lists of a local interface (the renderer application).
class LocalInterfaceClient {
public:
    virtual ~LocalInterfaceClient() = default;
    // Takes the list over; what it does not hand on is destroyed with it.
    virtual void SubmitChanges(std::unique_ptr<ChangeList> changes) = 0;
};

} // namespace Orvex
