/*
 * Hands the lower layers the addresses of the concrete materials' services and builders, so that
 * those layers reach them only through pointers. The shared objects are passed as they stand,
 * while each node maker is registered under the message type that selects it, and later turns such
 * a message into a node handle.
 */
#include "materials/InstallMaterials.h"

#include "geometry/SurfaceMaterial.h"
#include "lights/PortalLight.h"
#include "materials/ChalkMaterial.h"
#include "materials/DoubleSidedMaterial.h"
#include "materials/EmissiveMeshLight.h"
#include "materials/KivShaderMaterial.h"
#include "materials/MaterialResolution.h"
#include "materials/MatteMaterial.h"
#include "materials/MatteShadowMaterial.h"
#include "materials/MultiSubMaterial.h"
#include "materials/PortalLightMaterial.h"
#include "materials/ProductMaterialLayer.h"
#include "materials/SceneNodeClassification.h"
#include "scene/EmitterMembership.h"
#include "scene/NodeMakers.h"

namespace Orvex {

namespace {

using NodeHandle = updateable_ptr<SceneNode, SceneNode>;

// The unused table keeps the signature equal to MakeWithTable's, so both kinds can be given to
// InstallNodeMaker.
template <class Node, class Message>
NodeHandle Make(const Message& message, const NodeTable&)
{
    return MakeNode<Node>(message);
}

template <class Node, class Message>
NodeHandle MakeWithTable(const Message& message, const NodeTable& nodeTable)
{
    return MakeNode<Node>(message, nodeTable);
}

} // namespace

void InstallMaterials()
{
    namespace M = Interface::Materials;
    SetMaterialLayer(&GetProductMaterialLayer());
    SetSurfaceMaterialRules(&GetMaterialResolutionRules());
    SetSceneNodeClassifier(&ClassifySceneNode);
    InstallPortalLightMaterial(&GetPortalLightMaterialInstance());
    // It captures nothing and fetches the shared EmissiveMeshes on each call.
    SetEmitterMembershipUpdate([](SceneNode& node, Scene& scene) { GetEmissiveMeshes().UpdateMembership(node, scene); });
    // Only multi-sub and double-sided receive the node table; the message type must be the same in
    // both template lists.
    InstallNodeMaker<M::MultiSub>(&MakeWithTable<MultiSubMaterial, M::MultiSub>);
    InstallNodeMaker<M::DoubleSided>(&MakeWithTable<DoubleSidedMaterial, M::DoubleSided>);
    InstallNodeMaker<M::Matte>(&Make<MatteMaterial, M::Matte>);
    InstallNodeMaker<M::MatteShadow>(&Make<MatteShadowMaterial, M::MatteShadow>);
    InstallNodeMaker<M::Chalk>(&Make<ChalkMaterial, M::Chalk>);
    InstallNodeMaker<M::Kiv>(&Make<KIVShaderMaterial, M::Kiv>);
}

} // namespace Orvex
