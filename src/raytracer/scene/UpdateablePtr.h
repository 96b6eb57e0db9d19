#pragma once

// Reference rings: every reference to a node, together with an anchor inside the node, forms one
// circular doubly linked list. Re-targeting the ring re-targets every reference at once; each
// reference's owner is told first. A node dies with the last strong member of its ring.
// Rings are not synchronised: only the render thread touches them.

#include "scene/BadCast.h"

#include <type_traits>

namespace Orvex {

template <class T, class Base>
class enable_updateable_from_this;

namespace detail {

// Owner interface: told before a member it holds changes its target.
template <class Base>
class update_callback {
public:
    virtual void ReferenceReplaced(Base* oldNode, Base* newNode) = 0;

protected:
    ~update_callback() = default;
};

template <class Base>
class updateable_ptr_base {
public:
    using owner_type = update_callback<Base>;

    updateable_ptr_base(const updateable_ptr_base&) = delete;
    updateable_ptr_base& operator=(const updateable_ptr_base&) = delete;

    virtual ~updateable_ptr_base() = default;
    virtual bool IsWeak() const = 0;
    virtual bool Accepts(const Base* node) const = 0;
    virtual void NotifyOwner(Base* newNode)
    {
        if (owner_ != nullptr)
            owner_->ReferenceReplaced(target_, newNode);
    }
    virtual void SetTarget(Base* node) { target_ = node; }

    Base* GetTarget() const noexcept { return target_; }
    owner_type* GetOwner() const noexcept { return owner_; }
    // True when this strong member is the only one: releasing it destroys the node.
    bool IsLastStrong() const noexcept { return target_ != nullptr && !IsWeak() && OthersAreWeak(); }
    void SetOwner(owner_type* owner) noexcept { owner_ = owner; }

    // Moves the whole ring to node: every owner is told (this member first, then in ring order),
    // the node's own ring joins this one and the previous target is destroyed. With the current
    // target it only re-announces it to every owner.
    void Replace(Base* node)
    {
        Base* const old = target_;
        if (node == old) {
            NotifyAndRetarget(node);
            return;
        }
        RetargetRing(node);
        if (node != nullptr) {
            updateable_ptr_base& anchor = AnchorOf(node);
            anchor.target_ = node;
            SpliceAfterThis(anchor);
        }
        delete old;
    }

    // Every member is asked first, so a refusal leaves the ring as it was.
    void RetargetRing(Base* node)
    {
        const updateable_ptr_base* member = this;
        do {
            if (!member->Accepts(node))
                throw BadCast();
            member = member->next_;
        } while (member != this);
        NotifyAndRetarget(node);
    }

protected:
    // Joins the node's ring just before its anchor.
    updateable_ptr_base(Base* node, owner_type* owner) noexcept : owner_(owner), target_(node)
    {
        if (node != nullptr) {
            updateable_ptr_base& anchor = AnchorOf(node);
            anchor.target_ = node;
            JoinBefore(anchor);
        }
    }

    // Joins the source's ring just before the source, with its target.
    updateable_ptr_base(const updateable_ptr_base& source, owner_type* owner) noexcept
        : owner_(owner), target_(source.target_)
    {
        JoinBefore(source);
    }

    // Assignment: takes the other member's target and owner and its place in the ring.
    void AssignFrom(const updateable_ptr_base& other)
    {
        if (&other == this)
            return;
        if (!Accepts(other.target_))
            throw BadCast();
        // Same ring already: releasing first could destroy the node the other member refers to.
        if (other.target_ != target_ || target_ == nullptr)
            Release();
        MoveBefore(other);
    }

    // Leaves the ring and takes the member's place, target and owner without any release.
    void MoveBefore(const updateable_ptr_base& member) noexcept
    {
        Unlink();
        target_ = member.target_;
        owner_ = member.owner_;
        JoinBefore(member);
    }

    void Unlink() noexcept
    {
        prev_->next_ = next_;
        next_->prev_ = prev_;
        prev_ = next_ = this;
    }

    // The release rule: when every other member is weak, they lose their target and the node is
    // destroyed. The member stays in its ring.
    void Release() noexcept
    {
        if (!OthersAreWeak())
            return;
        for (updateable_ptr_base* member = next_; member != this; member = member->next_)
            member->SetTarget(nullptr);
        Base* const node = target_;
        target_ = nullptr;
        delete node;
    }

private:
    bool OthersAreWeak() const noexcept
    {
        for (const updateable_ptr_base* member = next_; member != this; member = member->next_)
            if (!member->IsWeak())
                return false;
        return true;
    }

    static updateable_ptr_base& AnchorOf(Base* node) noexcept
    {
        return static_cast<enable_updateable_from_this<Base, Base>&>(*node).anchor_;
    }

    void JoinBefore(const updateable_ptr_base& member) noexcept
    {
        auto* const at = const_cast<updateable_ptr_base*>(&member);
        prev_ = at->prev_;
        next_ = at;
        at->prev_->next_ = this;
        at->prev_ = this;
    }

    void SpliceAfterThis(updateable_ptr_base& otherRing) noexcept
    {
        updateable_ptr_base* const otherLast = otherRing.prev_;
        updateable_ptr_base* const oldNext = next_;
        next_ = &otherRing;
        otherRing.prev_ = this;
        otherLast->next_ = oldNext;
        oldNext->prev_ = otherLast;
    }

    // Owners may change other rings while they are told, so the next member is read afterwards.
    void NotifyAndRetarget(Base* node)
    {
        updateable_ptr_base* member = this;
        do {
            member->NotifyOwner(node);
            member->SetTarget(node);
            member = member->next_;
        } while (member != this);
    }

    updateable_ptr_base* prev_ = this;
    updateable_ptr_base* next_ = this;
    owner_type* owner_;
    Base* target_;
};

} // namespace detail

// Weak member: the anchor inside every node and every node's parent reference. Never keeps its
// node alive.
template <class T, class Base = T>
class weak_updateable_ptr final : public detail::updateable_ptr_base<Base> {
    static_assert(std::is_same_v<T, Base>, "weak references refer to the ring's base class");
    using base_type = detail::updateable_ptr_base<Base>;

public:
    weak_updateable_ptr() noexcept : base_type(nullptr, nullptr) {}
    ~weak_updateable_ptr() override { this->Unlink(); }

    bool IsWeak() const override { return true; }
    bool Accepts(const Base*) const override { return true; }

    T* Get() const noexcept { return this->GetTarget(); }

    // Moving a weak member to another ring goes through a strong temporary: this member takes
    // the temporary's place, target and owner; the caller then disposes of the temporary.
    void TakePlaceOf(const base_type& temporary) noexcept { this->MoveBefore(temporary); }
};

// Strong member. A typed member refers only to nodes of class T: construction, assignment and
// ring moves refuse any other node with BadCast.
template <class T, class Base = T>
class updateable_ptr : public detail::updateable_ptr_base<Base> {
    using base_type = detail::updateable_ptr_base<Base>;

public:
    using owner_type = typename base_type::owner_type;

    updateable_ptr() noexcept : base_type(nullptr, nullptr) {}
    explicit updateable_ptr(T* node, owner_type* owner = nullptr) noexcept : base_type(node, owner) {}
    updateable_ptr(const updateable_ptr& other) noexcept : base_type(other, other.GetOwner()) {}
    // A reference to a node of a derived class always refers to a T.
    template <class U>
        requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>)
    updateable_ptr(const updateable_ptr<U, Base>& other) noexcept
        : updateable_ptr(static_cast<const base_type&>(other), other.GetOwner())
    {
    }
    // A copy of a member of another instance (an anchor included): same target and owner.
    explicit updateable_ptr(const base_type& other) : updateable_ptr(Checked(other), other.GetOwner()) {}

    ~updateable_ptr() override
    {
        this->Release();
        this->Unlink();
    }

    updateable_ptr& operator=(const updateable_ptr& other)
    {
        this->AssignFrom(other);
        return *this;
    }
    updateable_ptr& operator=(const base_type& other)
    {
        this->AssignFrom(other);
        return *this;
    }

    // A strong copy of any member of a ring, without owner: turns an anchor into a handle.
    static updateable_ptr CopyInto(const base_type& member) { return updateable_ptr(Checked(member), nullptr); }

    bool IsWeak() const override { return false; }
    bool Accepts(const Base* node) const override { return AcceptsNode(node); }

    static bool AcceptsNode(const Base* node)
    {
        if constexpr (std::is_same_v<T, Base>)
            return true;
        else
            return node == nullptr || dynamic_cast<const T*>(node) != nullptr;
    }

    T* Get() const noexcept { return static_cast<T*>(this->GetTarget()); }
    T* operator->() const noexcept { return Get(); }
    T& operator*() const noexcept { return *Get(); }
    explicit operator bool() const noexcept { return this->GetTarget() != nullptr; }

private:
    updateable_ptr(const base_type& source, owner_type* owner) noexcept : base_type(source, owner) {}

    static const base_type& Checked(const base_type& other)
    {
        if (!AcceptsNode(other.GetTarget()))
            throw BadCast();
        return other;
    }
};

// Holds the node's anchor, the first member of its ring.
template <class T, class Base = T>
class enable_updateable_from_this {
public:
    // A strong handle on this node (it joins the node's ring).
    updateable_ptr<T, Base> updateable_from_this() { return updateable_ptr<T, Base>(static_cast<T*>(this)); }

    const weak_updateable_ptr<Base, Base>& GetAnchor() const noexcept { return anchor_; }

protected:
    enable_updateable_from_this() = default;
    ~enable_updateable_from_this() = default;

private:
    friend class detail::updateable_ptr_base<Base>;
    weak_updateable_ptr<Base, Base> anchor_;
};

} // namespace Orvex
