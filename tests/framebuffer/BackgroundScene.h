/*
 * Stands in for the scene during a trace: it installs itself as the trace services while it lives
 * and answers each intersection query with a miss. GeneratePrimaryRay supplies the rays, the two
 * intersection methods count them, and GetBackground holds the colour they should end in. Tests
 * set the public switches before tracing and read the counters afterwards. Lookups that need a hit
 * throw, so a trace that strays into shading shows itself.
 */
#pragma once
// A scene with nothing in it: every primary ray misses and ends in a background sample of the
// background colour. The camera is a double too: perspective rays fan out from the origin,
// parallel rays share one direction.
#include "foundation/Background.h"
#include "foundation/Ray.h"
#include "foundation/RayPacket4.h"
#include "foundation/TraceServices.h"
#include "framebuffer/FrameBufferSample.h"

#include <atomic>
#include <functional>
#include <stdexcept>

namespace test {

class BackgroundScene final : public Orvex::TraceServices {
public:
    BackgroundScene()
    {
        background.colour = Orvex::Colour(0.25f, 0.5f, 0.75f, 1.0f);
        // Comes last, when the members and the background colour are already set.
        Orvex::SetTraceServices(this);
    }
    // Clears the services instead of restoring earlier ones, so lifetimes must not overlap: the
    // first scene destroyed would uninstall the other.
    ~BackgroundScene() { Orvex::SetTraceServices(nullptr); }
    // A copy would never be installed, yet its destructor would uninstall the original.
    BackgroundScene(const BackgroundScene&) = delete;
    BackgroundScene& operator=(const BackgroundScene&) = delete;

    bool Intersect(Orvex::Ray&) override
    {
        // Relaxed order is enough: the counters are plain totals and publish no other data between
        // threads.
        if (counting)
            singleTraces.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    unsigned IntersectPacket(Orvex::RayPacket4& packet) override
    {
        // Leaves before the callback as well, so with counting off onPacket is not called.
        if (!counting)
            return 0;
        packets.fetch_add(1, std::memory_order_relaxed);
        // Runs without a lock, so a callback shared by several workers must do its own
        // synchronising.
        if (onPacket)
            onPacket(packet);
        if (!packet.mixedDirections)
            sharedSignPackets.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    const Orvex::Background& GetBackground() override { return background; }

    bool GeneratePrimaryRay(Orvex::PrimaryEyeRay& ray, const Orvex::Vector2& position) override
    {
        if (!camera)
            return false;
        ray.origin = parallel ? Orvex::Point(position.x, position.y, 0.0f) : Orvex::Point();
        // The fan is not normalised and changes sign across the middle of the image: position
        // (0.5, 0.5) gives (0, 0, -1), while (0, 0) gives (-1, -1, -1).
        ray.direction = parallel ? parallelDirection : Orvex::Vector3(2.0f * position.x - 1.0f, 2.0f * position.y - 1.0f, -1.0f);
        // Both neighbours equal the ray itself, so differences taken between them are zero.
        ray.neighbours.rayX = {ray.origin, ray.direction};
        ray.neighbours.rayY = {ray.origin, ray.direction};
        return true;
    }
    Orvex::SampleAllocator* GetAllocator(Orvex::FrameBufferSample& receiver) override { return receiver.GetAllocator(); }
    Orvex::Vector2 GetPixelStep() override { return {0.001f, 0.001f}; }
    float GetDisplayExposure() override { return 0.18f; }

    // Nothing below is reached by rays that hit nothing.
    Orvex::Vector3 ToWorldDirection(const Orvex::Intersectable&, const Orvex::Vector3&) override { Unreached(); }
    Orvex::Normal ToWorldNormal(const Orvex::Intersectable&, const Orvex::Normal&) override { Unreached(); }
    Orvex::BasicRay ToObjectSpace(const Orvex::Intersectable&, const Orvex::BasicRay&) override { Unreached(); }
    Orvex::Material* GetMaterial(const Orvex::Intersectable&, const Orvex::Primitive&, bool) override { Unreached(); }
    Orvex::Normal GetGeometricNormal(const Orvex::Primitive&) override { Unreached(); }
    Orvex::Vector3 GetPositionDerivative(const Orvex::Primitive&, int) override { Unreached(); }
    Orvex::Normal GetNormalDerivativeU(const Orvex::Primitive&) override { Unreached(); }
    Orvex::Normal GetNormalDerivativeV(const Orvex::Primitive&) override { Unreached(); }
    Orvex::Vector2 IntersectRay(const Orvex::Primitive&, const Orvex::BasicRay&) override { Unreached(); }
    Orvex::Sample* CreateSample(Orvex::Material&, Orvex::TraceContext&) override { Unreached(); }
    bool IsOpaque(const Orvex::Material&, const Orvex::Intersectable&) override { Unreached(); }
    float GetTransparency(const Orvex::Material&, const Orvex::Intersectable&) override { Unreached(); }
    float* GetOcclusionTotal(Orvex::Sample&) override { Unreached(); }
    void SetOccluded(Orvex::Sample&) override { Unreached(); }
    // Answers null instead of throwing, so code may ask this about a sample without failing the
    // test.
    Orvex::MaterialSample* AsMaterialSample(Orvex::Sample&) override { return nullptr; }
    Orvex::Colour GetMapColour(const Orvex::ColourMap2D&, const Orvex::ShadingContext&) override { Unreached(); }
    std::shared_ptr<const Orvex::ColourMap2D> ReferenceMap(Orvex::ColourMap2D&) override { Unreached(); }
    boost::signals2::connection ConnectChangeSlot(Orvex::ColourMap2D&,
                                                  std::function<Orvex::SceneChangeInvalidation(std::int32_t)>) override
    {
        Unreached();
    }

    Orvex::Background background;
    // Off for timings: the shared counters would make every worker wait on one cache line.
    bool counting = true;
    // When false, GeneratePrimaryRay refuses and leaves the ray as it was.
    bool camera = true;
    bool parallel = false;
    Orvex::Vector3 parallelDirection{0.0f, 0.0f, -1.0f};
    // Sees every packet while counting, on the tracing worker.
    std::function<void(const Orvex::RayPacket4&)> onPacket;
    std::atomic<int> singleTraces{0};
    std::atomic<int> packets{0};
    // Packets whose mixedDirections flag is unset; a subset of packets, counted under the same
    // switch.
    std::atomic<int> sharedSignPackets{0};

private:
    // Being noreturn lets the overrides above that return references or values do without a return
    // statement.
    [[noreturn]] static void Unreached() { throw std::logic_error("not reached by a background scene"); }
};

} // namespace test
