/*
 * Makes shared heaps, turning a failed allocation into the heap's own exception.
 */
#include "platform/Heap.h"

namespace Orvex {

std::shared_ptr<Heap> Heap::Create()
{
    try {
        return std::make_shared<Heap>();
    } catch (const std::bad_alloc&) {
        throw HeapBadAlloc();
    }
}

}  // namespace Orvex
