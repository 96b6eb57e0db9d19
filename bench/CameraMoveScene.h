#pragma once
// The camera-move benchmarks' scene: a lit torus seen by one camera at 720 x 405, and the turns
// of that camera about the scene's z axis.
#include "SceneMessageMakers.h"
#include "interface/NamedPipeIO.h"
#include "interface/commands/CommandMessages.h"
#include "interface/commands/LightMessages.h"
#include "interface/commands/MaterialMessages.h"
#include "interface/commands/OptionMessages.h"

#include <cmath>
#include <memory>
#include <vector>

namespace bench {

// The scene and its commit, flushed.
inline void SendScene(Orvex::NamedPipeIO& connection)
{
    namespace I = Orvex::Interface;
    auto image = std::make_shared<I::ImageOptions>();
    image->width = 720;
    image->height = 405;
    auto matte = At<I::Materials::Matte>(11);
    matte->colour = {0.8f, 0.8f, 0.8f, 1.0f};
    auto material = At<I::SetMaterial>(10);
    material->value = 11u;
    auto light = At<I::PointLight>(12);
    light->colour = {50.0f, 50.0f, 50.0f, 1.0f};
    auto place = std::make_shared<I::SetTransform>();
    place->address = 12;
    place->transform.rows[3] = {0.0f, -1.5f, 3.0f};
    auto camera = At<I::Camera>(20);
    camera->position = {0.0f, -4.5f, 1.5f};
    camera->direction = {0.0f, 0.95f, -0.31f};
    camera->imagePlaneWidth = 16.0f / 9.0f;
    const std::vector<std::shared_ptr<I::Subclassable>> messages{
        std::make_shared<I::ClearScene>(), image, Torus(250, 200), matte, material, Parent(0, 10), light, place,
        Parent(0, 12), camera, Parent(0, 20), At<I::SetActiveCamera>(20), std::make_shared<I::Commit>()};
    for (const auto& message : messages)
        connection.WriteMessage(message);
    connection.Flush();
}

// The camera turned about the scene's z axis.
inline std::shared_ptr<Orvex::Interface::SetTransform> CameraTurn(float angle)
{
    auto turn = std::make_shared<Orvex::Interface::SetTransform>();
    turn->address = 20;
    turn->transform.rows[0] = {std::cos(angle), std::sin(angle), 0.0f};
    turn->transform.rows[1] = {-std::sin(angle), std::cos(angle), 0.0f};
    return turn;
}

} // namespace bench
