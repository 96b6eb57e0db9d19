#pragma once
// The world of the shading benchmarks: the engine's own trace services and node makers over the
// global scene, fed through the message handlers as the render thread would.
#include "foundation/TraceServices.h"
#include "geometry/GeometryNodeMakers.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "lights/LightNodeMakers.h"
#include "materials/InstallMaterials.h"
#include "renderer/EngineTraceServices.h"
#include "scene/ApplyMessage.h"
#include "scene/NodeTable.h"
#include "scene/RendererInterface.h"
#include "scene/SceneChangeApplier.h"

#include <cstdint>

namespace bench {

// Takes the handlers' renderer calls and does nothing with them.
class QuietRenderer final : public Orvex::RendererInterface {
public:
    boost::signals2::connection ConnectRenderFinished(const Listener&) override { return {}; }
    Orvex::SceneChangeInvalidation SetExposure(const Orvex::Interface::ExposureControl&) override { return {}; }
    void SetFilter(std::shared_ptr<const Orvex::Filter>) override {}
    void CancelRender() override {}
};

struct ShadingWorld {
    ShadingWorld()
    {
        Orvex::InstallEngineTraceServices();
        Orvex::InstallGeometryNodeMakers();
        Orvex::InstallLightNodeMakers();
        Orvex::InstallMaterials();
        applier.nodeTable = &table;
        applier.renderer = &renderer;
        Orvex::ApplyMessage(Orvex::Interface::ClearScene{}, applier);
    }
    ~ShadingWorld() { Orvex::ApplyMessage(Orvex::Interface::ClearScene{}, applier); }
    ShadingWorld(const ShadingWorld&) = delete;
    ShadingWorld& operator=(const ShadingWorld&) = delete;

    // Under the scene root.
    void Parent(std::int32_t child)
    {
        Orvex::Interface::SetParent message;
        message.parent = 0;
        message.child = child;
        Orvex::ApplyMessage(message, applier);
    }

    QuietRenderer renderer;
    Orvex::NodeTable table;
    Orvex::SceneChangeApplier applier;
};

} // namespace bench
