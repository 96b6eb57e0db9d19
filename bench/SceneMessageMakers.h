/*
 * Builds the messages of a benchmark scene in memory and leaves the sending to the caller.
 * SceneMessages puts the list together from the small makers, and the messages refer to one
 * another by integer address: torus 10, matte 11, light 12, ground 13, camera 20, with 0 as the
 * parent of them all but the matte. Objects are created before a message refers to them, so
 * entries cannot be reordered freely. CameraTurn also addresses 20, so a new camera address has to
 * be changed there too.
 */
#pragma once
// Messages of the render benchmarks' scenes, made as the scene client would send them.
#include "foundation/Vector.h"
#include "interface/Subclassable.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/OptionMessages.h"
#include "interface/commands/SceneStructureMessages.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bench {

// M needs a default constructor and an address field; its other fields keep their defaults until
// the caller sets them.
template <class M>
std::shared_ptr<M> At(std::int32_t address)
{
    auto message = std::make_shared<M>();
    message->address = address;
    return message;
}

inline std::shared_ptr<Orvex::Interface::SetParent> Parent(std::int32_t parent, std::int32_t child)
{
    auto message = std::make_shared<Orvex::Interface::SetParent>();
    message->parent = parent;
    message->child = child;
    return message;
}

// A torus of 2 x around x along triangles in the xy-plane, at address 10; with bumps, its tube
// radius varies by 0.03 about 0.4.
inline std::shared_ptr<Orvex::Interface::PolygonMesh> Torus(std::uint32_t around, std::uint32_t along,
                                                            bool bumpy = false)
{
    constexpr float kPi = 3.14159265f;
    auto mesh = std::make_shared<Orvex::Interface::PolygonMesh>();
    mesh->address = 10;
    // Points go out ring by ring, so point (i, j) has index i * along + j, which the face loop
    // below relies on. The default 250 x 200 gives 50,000 points and 100,000 triangles.
    for (std::uint32_t i = 0; i < around; ++i) {
        const float u = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
        for (std::uint32_t j = 0; j < along; ++j) {
            const float v = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(along);
            // The factors 23 and 17 are whole numbers, so the bumps meet without a step where u
            // and v wrap round. The radius stays within 0.37 and 0.43.
            const float r = bumpy ? 0.4f + 0.03f * std::sin(23.0f * u) * std::sin(17.0f * v) : 0.4f;
            mesh->points.push_back({(1.0f + r * std::cos(v)) * std::cos(u), (1.0f + r * std::cos(v)) * std::sin(u),
                                    r * std::sin(v)});
        }
    }
    for (std::uint32_t i = 0; i < around; ++i)
        for (std::uint32_t j = 0; j < along; ++j) {
            // The remainders close the surface by joining the last ring and the last point of a
            // ring to the first. For 250 x 200 at i = 249, j = 199: a = 49999, b = 199, c = 0, d =
            // 49800.
            const std::uint32_t a = i * along + j, b = ((i + 1) % around) * along + j;
            const std::uint32_t c = ((i + 1) % around) * along + (j + 1) % along, d = i * along + (j + 1) % along;
            // Both triangles share the diagonal a-c and run counter-clockwise seen from outside,
            // so their facing agrees.
            mesh->faces.push_back({a, b, c});
            mesh->faces.push_back({a, c, d});
        }
    mesh->textureChannels.clear();
    mesh->textureFaces.clear();
    return mesh;
}

// A square of side `side` centred under the torus at height z, at address 13.
inline std::shared_ptr<Orvex::Interface::PolygonMesh> Ground(float side, float z)
{
    auto mesh = std::make_shared<Orvex::Interface::PolygonMesh>();
    mesh->address = 13;
    const float h = side / 2.0f;
    mesh->points = {{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}};
    // Counter-clockwise seen from above, so the square faces up towards the torus.
    mesh->faces = {{0, 1, 2}, {0, 2, 3}};
    mesh->textureChannels.clear();
    mesh->textureFaces.clear();
    return mesh;
}

// The render benchmarks' scene: a torus, matte 0.8, lit by one point light, seen by one
// perspective camera, optionally on a ground square.
struct SceneSetup {
    // These defaults have the 16:9 ratio of the camera's image plane, which SceneMessages leaves
    // fixed whatever size is set here.
    std::uint16_t width = 720, height = 405;
    std::uint32_t around = 250, along = 200;
    bool bumpy = false;
    bool ground = false;
    // Sent only when set; the renderer's defaults otherwise.
    std::optional<Orvex::Interface::TraceOptions> trace;
};

// The point light is placed here; bare shadow rays have to aim at the same position to be
// comparable with the rendered scene.
inline const Orvex::Point kSceneLight{0.0f, -1.5f, 3.0f};

inline std::shared_ptr<Orvex::Interface::TraceOptions> Untiled(float samples)
{
    // Equal bounds leave no range for the sample count to vary in.
    auto trace = std::make_shared<Orvex::Interface::TraceOptions>();
    trace->tiled = false;
    trace->minSamples = samples;
    trace->maxSamples = samples;
    return trace;
}

// From ClearScene to Commit, in the order the scene client sends them.
inline std::vector<std::shared_ptr<Orvex::Interface::Subclassable>> SceneMessages(const SceneSetup& setup)
{
    namespace I = Orvex::Interface;
    std::vector<std::shared_ptr<I::Subclassable>> messages{std::make_shared<I::ClearScene>()};
    auto image = std::make_shared<I::ImageOptions>();
    image->width = setup.width;
    image->height = setup.height;
    messages.push_back(image);
    if (setup.trace)
        messages.push_back(std::make_shared<I::TraceOptions>(*setup.trace));
    messages.push_back(Torus(setup.around, setup.along, setup.bumpy));
    auto matte = At<I::Materials::Matte>(11);
    matte->colour = {0.8f, 0.8f, 0.8f, 1.0f};
    messages.push_back(matte);
    auto material = At<I::SetMaterial>(10);
    // The value is the address of the matte above, which the ground shares.
    material->value = 11u;
    messages.push_back(material);
    messages.push_back(Parent(0, 10));
    if (setup.ground) {
        // The torus reaches down to -0.4, or at most -0.43 with bumps, so a ground at -0.45 never
        // touches it.
        messages.push_back(Ground(20.0f, -0.45f));
        auto groundMaterial = At<I::SetMaterial>(13);
        groundMaterial->value = 11u;
        messages.push_back(groundMaterial);
        messages.push_back(Parent(0, 13));
    }
    auto light = At<I::PointLight>(12);
    light->colour = {50.0f, 50.0f, 50.0f, 1.0f};
    messages.push_back(light);
    auto place = std::make_shared<I::SetTransform>();
    place->address = 12;
    // Row 3 holds the translation; the other rows stay as a new SetTransform has them.
    place->transform.rows[3] = {kSceneLight.x, kSceneLight.y, kSceneLight.z};
    messages.push_back(place);
    messages.push_back(Parent(0, 12));
    auto camera = At<I::Camera>(20);
    camera->position = {0.0f, -4.5f, 1.5f};
    // Looks along +y and slightly down: from y = -4.5 the view line reaches y = 0 at a height of
    // about 0.03, close to the torus's centre.
    camera->direction = {0.0f, 0.95f, -0.31f};
    camera->imagePlaneWidth = 16.0f / 9.0f;
    messages.push_back(camera);
    messages.push_back(Parent(0, 20));
    messages.push_back(At<I::SetActiveCamera>(20));
    messages.push_back(std::make_shared<I::Commit>());
    return messages;
}

} // namespace bench
