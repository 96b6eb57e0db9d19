/*
 * Keeps a plain, non-owning pointer to the installed material layer; the getter checks it on each
 * call and throws while it is null.
 */
#include "scene/MaterialLayer.h"

#include <stdexcept>

namespace Orvex {

namespace {

MaterialLayer* installedLayer = nullptr;

} // namespace

void SetMaterialLayer(MaterialLayer* layer)
{
    installedLayer = layer;
}

MaterialLayer& GetMaterialLayer()
{
    if (installedLayer == nullptr)
        throw std::logic_error("No material layer is installed");
    return *installedLayer;
}

} // namespace Orvex
