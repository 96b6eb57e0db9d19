#pragma once

#include "scene/UpdateablePtr.h"

#include <utility>

namespace Orvex {

class SceneNode;

// Strong reference held inside nodes, containers and globals; behaves as updateable_ptr.
template <class T>
class SceneNodeRef : public updateable_ptr<T, SceneNode> {
    using base_type = updateable_ptr<T, SceneNode>;

public:
    using base_type::base_type;
    SceneNodeRef() noexcept = default;
    SceneNodeRef(const SceneNodeRef& other) noexcept : base_type(other) {}
    SceneNodeRef(const base_type& other) noexcept : base_type(other) {}
    template <class U>
        requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>)
    SceneNodeRef(const updateable_ptr<U, SceneNode>& other) noexcept : base_type(other)
    {
    }

    SceneNodeRef& operator=(const SceneNodeRef& other)
    {
        base_type::operator=(other);
        return *this;
    }
    SceneNodeRef& operator=(const detail::updateable_ptr_base<SceneNode>& other)
    {
        base_type::operator=(other);
        return *this;
    }
};

// Creates a node and hands back the first strong reference to it.
template <class T, class... Args>
updateable_ptr<T, SceneNode> MakeNode(Args&&... args)
{
    return updateable_ptr<T, SceneNode>(new T(std::forward<Args>(args)...));
}

} // namespace Orvex
