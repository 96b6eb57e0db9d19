/*
 * Fills the global scene by applying interface messages directly in the calling thread, with no
 * socket or render loop between. The constructor installs the engine's services and makers,
 * connects the applier and clears the scene; BuildClutteredFloor then adds meshes and lights and
 * leaves a built tree to trace against. The destructor clears the scene again. Because that scene
 * is global, two worlds alive at once would clear each other's contents.
 */
#pragma once
// The world of the shading benchmarks: the engine's own trace services and node makers over the
// global scene, fed through the message handlers as the render thread would.
#include "foundation/TraceServices.h"
#include "geometry/GeometryNodeMakers.h"
#include "geometry/Intersectable.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/SceneStructureMessages.h"
#include "lights/LightNodeMakers.h"
#include "materials/InstallMaterials.h"
#include "renderer/EngineTraceServices.h"
#include "scene/ApplyMessage.h"
#include "scene/NodeTable.h"
#include "scene/RendererInterface.h"
#include "scene/Scene.h"
#include "scene/SceneChangeApplier.h"
#include "scene/SceneGlobals.h"

#include <cstdint>
#include <random>

namespace bench {

namespace I = Orvex::Interface;

// Takes the handlers' renderer calls and does nothing with them.
class QuietRenderer final : public Orvex::RendererInterface {
public:
    // Hands back an empty connection and drops the listener, so a caller waiting for the finished
    // signal would never hear it.
    boost::signals2::connection ConnectRenderFinished(const Listener&) override { return {}; }
    Orvex::SceneChangeInvalidation SetExposure(const Orvex::Interface::ExposureControl&) override { return {}; }
    void SetFilter(std::shared_ptr<const Orvex::Filter>) override {}
    void CancelRender() override {}
};

struct ShadingWorld {
    ShadingWorld()
    {
        // The makers are installed before the first message, so they are in place when meshes and
        // lights arrive.
        Orvex::InstallEngineTraceServices();
        Orvex::InstallGeometryNodeMakers();
        Orvex::InstallLightNodeMakers();
        Orvex::InstallMaterials();
        // The applier holds plain pointers to this object's members, so both are set before a
        // message is applied.
        applier.nodeTable = &table;
        applier.renderer = &renderer;
        Orvex::ApplyMessage(Orvex::Interface::ClearScene{}, applier);
    }
    // The body runs before the members are destroyed, so the table and renderer are still there
    // for this last message.
    ~ShadingWorld() { Orvex::ApplyMessage(Orvex::Interface::ClearScene{}, applier); }
    // A copied applier would still point at the first world's table and renderer.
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


    // A floor of 20 x 20 under 2000 small random triangles, both double-sided with the given
    // material, and point lights of colour 1 at height 6 over it; then the scene is prepared and
    // its tree built.
    void BuildClutteredFloor(std::uint32_t material, int lights, std::mt19937& random)
    {
        // The meshes take addresses 10 and 11 and the lights 1000 upwards, so the caller's
        // material needs an address outside these.
        I::PolygonMesh floor;
        floor.address = 10;
        floor.points = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
        floor.faces = {{0, 1, 2}, {0, 2, 3}};
        floor.textureChannels.clear();
        floor.textureFaces.clear();
        Orvex::ApplyMessage(floor, applier);

        I::PolygonMesh clutter;
        clutter.address = 11;
        std::uniform_real_distribution<float> place(-10.0f, 10.0f);
        // With the corner offsets added, the clutter lies between 0.2 and 4.3, above the floor and
        // below the lights.
        std::uniform_real_distribution<float> height(0.5f, 4.0f);
        std::uniform_real_distribution<float> offset(-0.3f, 0.3f);
        for (std::uint32_t k = 0; k < 2000; ++k) {
            // The order of the draws decides the scene: the same generator state gives the same
            // triangles, and an added or moved draw changes all that follow.
            const float x = place(random), y = place(random), z = height(random);
            for (int c = 0; c < 3; ++c)
                clutter.points.push_back({x + offset(random), y + offset(random), z + offset(random)});
            // Triangles share no points: k = 5 uses 15, 16 and 17.
            clutter.faces.push_back({3 * k, 3 * k + 1, 3 * k + 2});
        }
        clutter.textureChannels.clear();
        clutter.textureFaces.clear();
        Orvex::ApplyMessage(clutter, applier);
        for (const std::int32_t mesh : {10, 11}) {
            Parent(mesh);
            I::SetMaterial set;
            set.address = mesh;
            set.value = material;
            Orvex::ApplyMessage(set, applier);
            I::SetDoubleSided sides;
            sides.address = mesh;
            sides.value = true;
            Orvex::ApplyMessage(sides, applier);
        }
        for (int i = 0; i < lights; ++i) {
            I::PointLight light;
            light.address = 1000 + i;
            light.colour = {1, 1, 1, 1};
            Orvex::ApplyMessage(light, applier);
            I::SetTransform move;
            move.address = light.address;
            // Lights draw their places after the clutter, so their number does not alter the
            // triangles.
            move.transform.rows[3] = {place(random), place(random), 6.0f};
            Orvex::ApplyMessage(move, applier);
            Parent(light.address);
        }
        // Keep this order: the scene is updated before its objects are listed, and they are all
        // prepared before the tree is built over them.
        Orvex::Scene& scene = Orvex::GetGlobalScene();
        scene.Update();
        for (Orvex::Intersectable* object : scene.GetIntersectables())
            object->Prepare();
        scene.BuildKDTree();
    }

    // Declared before the applier, and so destroyed after it, because the applier points to both.
    QuietRenderer renderer;
    Orvex::NodeTable table;
    Orvex::SceneChangeApplier applier;
};

} // namespace bench
