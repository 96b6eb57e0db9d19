#include "materials/DoubleSidedMaterial.h"

#include "scene/NodeTable.h"

namespace Orvex {

Material* FindMaterial(const NodeTable& nodeTable, std::int32_t address)
{
    return dynamic_cast<Material*>(nodeTable.Find(address));
}

DoubleSidedMaterial::DoubleSidedMaterial(const Interface::Materials::DoubleSided& message,
                                         const NodeTable& nodeTable)
    : front_(FindMaterial(nodeTable, static_cast<std::int32_t>(message.frontMaterial)), this),
      back_(FindMaterial(nodeTable, static_cast<std::int32_t>(message.backMaterial)), this)
{
}

bool DoubleSidedMaterial::AnyPartEmits(unsigned levels) const
{
    return EmitsWithin(front_.Get(), levels) || EmitsWithin(back_.Get(), levels);
}

SceneChangeInvalidation DoubleSidedMaterial::UpdateFromMessage(SceneNode& incoming)
{
    auto* const other = dynamic_cast<DoubleSidedMaterial*>(&incoming);
    if (other == nullptr)
        return HandOverTo(incoming);
    SceneChangeInvalidation bits;
    for (auto [mine, theirs] : {std::pair{&front_, &other->front_}, std::pair{&back_, &other->back_}}) {
        if (mine->Get() == theirs->Get())
            continue;
        *mine = *theirs;
        mine->SetOwner(this);
        bits |= SceneChangeInvalidation::SceneChanged;
    }
    return bits;
}

} // namespace Orvex

namespace Orvex {

void DoubleSidedMaterial::DropParts()
{
    front_ = SceneNodeRef<Material>();
    back_ = SceneNodeRef<Material>();
}

} // namespace Orvex
