#pragma once
// Numbered map slots of materials, lights and combining maps. Each slot holds its map strongly,
// with an amount and a connection to the map's change signal, so that a change of the map
// reaches the holder and through it the render's invalidation.
#include "interface/commands/LightMessages.h"
#include "interface/commands/MapMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "maps/ColourMap2D.h"
#include "scene/SceneNodeRef.h"

#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace Orvex {

// A slot's map (not held by this value) and amount.
struct MapSlot {
    ColourMap2D* map = nullptr;
    float amount = 0.0f;

    // The amount when the slot holds a map, else 0.
    float EffectiveAmount() const { return map != nullptr ? amount : 0.0f; }
    // Holds a map with an amount above 0: the test most owners apply.
    bool IsUsable() const { return map != nullptr && amount > 0.0f; }
};

class MapHolder {
public:
    // Throws std::out_of_range for a slot of GetMapCount() or more.
    virtual MapSlot GetMap(std::uint32_t slot) const = 0;
    // The owner's answer to the change; 0 when nothing changed. Throws std::out_of_range for a
    // slot of GetMapCount() or more, before anything changes.
    virtual SceneChangeInvalidation SetMap(std::uint32_t slot, const MapSlot& value) = 0;
    virtual std::uint32_t GetMapCount() const = 0;

protected:
    ~MapHolder() = default;
};

// The number of slots of each holder, by its message type.
template <class Message>
struct MapSlotCount;
template <> struct MapSlotCount<Interface::Maps::Mask> { static constexpr std::uint32_t value = 2; };
template <> struct MapSlotCount<Interface::Maps::Mix> { static constexpr std::uint32_t value = 3; };
template <> struct MapSlotCount<Interface::Maps::RgbMultiply> { static constexpr std::uint32_t value = 2; };
template <> struct MapSlotCount<Interface::Maps::Exponential> { static constexpr std::uint32_t value = 1; };
template <> struct MapSlotCount<Interface::Maps::Checker> { static constexpr std::uint32_t value = 2; };
template <> struct MapSlotCount<Interface::Maps::Noise> { static constexpr std::uint32_t value = 2; };
template <> struct MapSlotCount<Interface::Materials::MatteShadow> { static constexpr std::uint32_t value = 1; };
template <> struct MapSlotCount<Interface::Materials::Kiv> { static constexpr std::uint32_t value = 28; };
template <> struct MapSlotCount<Interface::SkyLight> { static constexpr std::uint32_t value = 1; };
template <> struct MapSlotCount<Interface::PointLight> { static constexpr std::uint32_t value = 1; };

namespace detail {

[[noreturn]] void ThrowMapSlotOutOfRange();

} // namespace detail

// The one holder implementation; Message fixes the slot count. Owners override MapChanged.
template <class Message>
class MapHolderImpl : public MapHolder {
public:
    static constexpr std::uint32_t kSlotCount = MapSlotCount<Message>::value;

    MapHolderImpl()
    {
        for (std::uint32_t i = 0; i < kSlotCount; ++i) {
            references_[i].holder = this;
            references_[i].index = i;
        }
    }
    MapHolderImpl(const MapHolderImpl&) = delete;
    MapHolderImpl& operator=(const MapHolderImpl&) = delete;

    MapSlot GetMap(std::uint32_t slot) const override
    {
        const InternalMapReference& reference = At(slot);
        return {reference.map.Get(), reference.amount};
    }

    SceneChangeInvalidation SetMap(std::uint32_t slot, const MapSlot& value) override
    {
        InternalMapReference& reference = At(slot);
        if (value.map != reference.map.Get()) {
            reference.Bind(value.map);
            reference.amount = value.amount;
            return MapChanged(slot);
        }
        if (value.amount != reference.amount) {
            reference.amount = value.amount;
            return MapChanged(slot);
        }
        return {};
    }

    std::uint32_t GetMapCount() const override { return kSlotCount; }

    // What a change of the slot's map, or of the slot itself, means to the owner.
    virtual SceneChangeInvalidation MapChanged(std::uint32_t) { return {}; }

protected:
    ~MapHolderImpl() = default;

private:
    // The slot is the owner of its reference, so when the map is replaced in its ring by
    // another map the slot follows the new map's change signal.
    struct InternalMapReference final : detail::update_callback<SceneNode> {
        SceneNodeRef<ColourMap2D> map;
        float amount = 0.0f;
        // Declared after the reference: it disconnects before the map can go.
        boost::signals2::scoped_connection connection;
        MapHolderImpl* holder = nullptr;
        std::uint32_t index = 0;

        void Bind(ColourMap2D* target)
        {
            map = SceneNodeRef<ColourMap2D>(target, this);
            Connect(target);
        }

        void Connect(ColourMap2D* target)
        {
            connection.disconnect();
            if (target != nullptr) {
                MapHolderImpl* const owner = holder;
                const std::uint32_t slot = index;
                connection = target->ConnectChanged([owner, slot] { return owner->MapChanged(slot); });
            }
        }

        void ReferenceReplaced(SceneNode* oldNode, SceneNode* newNode) override
        {
            if (newNode == oldNode)
                return;
            if (newNode == nullptr)
                amount = 0.0f;
            Connect(static_cast<ColourMap2D*>(newNode));
        }
    };

    InternalMapReference& At(std::uint32_t slot)
    {
        if (slot >= kSlotCount)
            detail::ThrowMapSlotOutOfRange();
        return references_[slot];
    }
    const InternalMapReference& At(std::uint32_t slot) const
    {
        if (slot >= kSlotCount)
            detail::ThrowMapSlotOutOfRange();
        return references_[slot];
    }

    std::array<InternalMapReference, kSlotCount> references_;
};

// A colour map that combines the maps of its slots and passes their changes on through its
// own change signal.
template <class Message>
class MultiMap : public ColourMap2D, public MapHolderImpl<Message> {
public:
    MultiMap() = default;
    explicit MultiMap(const Message& message) : ColourMap2D(message.mapCommon, message.mapCommon2) {}

    SceneChangeInvalidation MapChanged(std::uint32_t) override { return EmitChanged(); }
};

} // namespace Orvex
