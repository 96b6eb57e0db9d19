#pragma once
// The render benchmarks' yardstick: camera rays through every pixel in 4-ray packets, and one
// shadow ray per hit towards the light, through the scene tree in a plain parallel loop.
#include "foundation/ParallelFor.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace bench {

// How the four rays of a packet lie on the image.
enum class PacketShape { Row, Square };

// Sample k's offset within its pixel: the centre for the first, then a low-discrepancy spread.
inline float PixelOffset(std::uint32_t k, float step)
{
    const float offset = 0.5f + static_cast<float>(k) * step;
    return offset - std::floor(offset);
}

// Traces four image-plane positions (u, v) as one packet, then one shadow ray from each hit
// towards the light; answers the lit hits.
inline std::uint64_t TracePacketOfFour(const Orvex::Camera& camera, Orvex::Scene& scene,
                                       const Orvex::Vector2 (&positions)[4], const Orvex::Point& light)
{
    using namespace Orvex;
    const PrimaryEyeRay blank(Point{}, Vector3{});
    PrimaryEyeRay rays[4] = {blank, blank, blank, blank};
    Ray* pointers[4];
    for (int r = 0; r < 4; ++r) {
        camera.GeneratePrimaryRay(rays[r], positions[r].x, positions[r].y);
        pointers[r] = &rays[r];
    }
    RayPacket4 packet(pointers, false);
    packet.Load();
    const unsigned hit = scene.IntersectPacket(packet);
    packet.Store();
    std::uint64_t lit = 0;
    for (int r = 0; r < 4; ++r) {
        if ((hit & (1u << r)) == 0)
            continue;
        const Point p = rays[r].GetPoint(rays[r].hitDistance);
        ShadowRay shadow(p, light - p, 1.0f, {rays[r].hitObject, rays[r].hitPrimitive});
        lit += scene.Intersect(shadow) ? 0 : 1;
    }
    return lit;
}

// Answers the number of lit hits. The image's width is a multiple of 4, its height even.
inline std::uint64_t TraceBareRays(const Orvex::Camera& camera, Orvex::Scene& scene, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t samplesPerPixel, PacketShape shape,
                                   const Orvex::Point& light)
{
    using namespace Orvex;
    const std::uint32_t columns = shape == PacketShape::Row ? 4 : 2, rows = 4 / columns;
    std::atomic<std::uint64_t> hits{0};
    ParallelForDynamic(height / rows, [&](std::uint64_t band) {
        std::uint64_t bandHits = 0;
        for (std::uint32_t k = 0; k < samplesPerPixel; ++k) {
            const float dx = PixelOffset(k, 0.7548777f), dy = PixelOffset(k, 0.5698403f);
            for (std::uint32_t x = 0; x < width; x += columns) {
                Vector2 positions[4];
                for (std::uint32_t r = 0; r < 4; ++r) {
                    const auto px = static_cast<float>(x + r % columns);
                    const auto py = static_cast<float>(band * rows + r / columns);
                    positions[r] = {(px + dx) / static_cast<float>(width), 1.0f - (py + dy) / static_cast<float>(height)};
                }
                bandHits += TracePacketOfFour(camera, scene, positions, light);
            }
        }
        hits += bandHits;
    });
    return hits.load();
}

} // namespace bench
