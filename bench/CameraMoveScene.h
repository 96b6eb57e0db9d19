#pragma once
// The camera-move benchmarks' scene: a lit torus seen by one camera at 720 x 405, and the turns
// of that camera about the scene's z axis.
#include "SceneMessageMakers.h"
#include "interface/NamedPipeIO.h"

#include <cmath>
#include <memory>

namespace bench {

// The scene and its commit, flushed.
inline void SendScene(Orvex::NamedPipeIO& connection)
{
    for (const auto& message : SceneMessages({}))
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
