#pragma once
// Messages of the render benchmarks' scenes, made as the scene client would send them.
#include "interface/commands/GeometryMessages.h"
#include "interface/commands/SceneStructureMessages.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace bench {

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

// A torus of 2 x around x along triangles in the xy-plane, at address 10.
inline std::shared_ptr<Orvex::Interface::PolygonMesh> Torus(std::uint32_t around, std::uint32_t along)
{
    constexpr float kPi = 3.14159265f;
    constexpr float r = 0.4f;
    auto mesh = std::make_shared<Orvex::Interface::PolygonMesh>();
    mesh->address = 10;
    for (std::uint32_t i = 0; i < around; ++i) {
        const float u = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(around);
        for (std::uint32_t j = 0; j < along; ++j) {
            const float v = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(along);
            mesh->points.push_back({(1.0f + r * std::cos(v)) * std::cos(u), (1.0f + r * std::cos(v)) * std::sin(u),
                                    r * std::sin(v)});
        }
    }
    for (std::uint32_t i = 0; i < around; ++i)
        for (std::uint32_t j = 0; j < along; ++j) {
            const std::uint32_t a = i * along + j, b = ((i + 1) % around) * along + j;
            const std::uint32_t c = ((i + 1) % around) * along + (j + 1) % along, d = i * along + (j + 1) % along;
            mesh->faces.push_back({a, b, c});
            mesh->faces.push_back({a, c, d});
        }
    mesh->textureChannels.clear();
    mesh->textureFaces.clear();
    return mesh;
}

} // namespace bench
