/*
 * Dispatches the message to its concrete class and compares types at compile time; only exactly
 * CancelRender matches.
 */
#include "scene/IsCancelRender.h"

#include <type_traits>

#include "interface/MessageDispatch.h"

namespace Orvex {

bool IsCancelRender(const Interface::Subclassable& message)
{
    return message.apply([](const auto& concrete) {
        return std::is_same_v<std::remove_cvref_t<decltype(concrete)>, Interface::CancelRender>;
    });
}

} // namespace Orvex
