// The indirect light that global illumination adds, held against what is known of two closed
// rooms of diffuse walls lit by one point light. Inside a sphere of albedo rho the bounces add
// up to rho / (1 - rho) of the mean direct irradiance at every point of the wall, wherever the
// light stands. Inside a furnished box, a path tracer of this file's own, through the scene's
// intersection and the walls' own shading, gives the irradiance at a handful of points.
//
// What the GI adds is read where the walls read it: the colour of a shaded hit with GI less
// its colour without, times pi over the wall's diffuse colour, is the indirect irradiance.
#include "PhotonWorld.h"

#include "foundation/WorkerGenerators.h"
#include "gi/GIBuffer.h"
#include "gi/VirtualLightRecord.h"
#include "materials/IndirectLightSource.h"
#include "materials/MaterialSample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gt {
namespace {

constexpr float kPi = 3.14159265f;
constexpr std::int32_t kLight = 30;

Vector3 FaceNormal(const MeshSpec& mesh, const I::IndexTriple& f)
{
    const Point& a = mesh.points[f.a];
    return Cross(mesh.points[f.b] - a, mesh.points[f.c] - a);
}

Point FaceCentre(const MeshSpec& mesh, const I::IndexTriple& f)
{
    return (mesh.points[f.a] + mesh.points[f.b] + mesh.points[f.c]) * (1.0f / 3.0f);
}

// Winds every face so that its front faces `inside` (a point inside a closed mesh) or, with
// outward, away from it.
void OrientFaces(MeshSpec& mesh, const Point& inside, bool outward)
{
    for (I::IndexTriple& f : mesh.faces) {
        const bool facesIn = Dot(FaceNormal(mesh, f), inside - FaceCentre(mesh, f)) > 0.0f;
        if (facesIn == outward)
            std::swap(f.b, f.c);
    }
}

float SurfaceArea(const MeshSpec& mesh)
{
    double area = 0.0;
    for (const I::IndexTriple& f : mesh.faces)
        area += 0.5 * Length(FaceNormal(mesh, f));
    return static_cast<float>(area);
}

// A sphere of rings x segments quads (triangles at the poles), facing inwards.
MeshSpec InwardSphere(const Point& centre, float radius, int rings, int segments)
{
    MeshSpec mesh;
    for (int i = 0; i <= rings; ++i) {
        const float theta = kPi * static_cast<float>(i) / static_cast<float>(rings);
        for (int j = 0; j < segments; ++j) {
            const float phi = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
            mesh.points.push_back(centre + radius * Vector3{std::sin(theta) * std::cos(phi),
                                                            std::sin(theta) * std::sin(phi), std::cos(theta)});
        }
    }
    const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(i * segments + (j % segments)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            if (i != 0)
                mesh.faces.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
            if (i != rings - 1)
                mesh.faces.push_back({at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
        }
    OrientFaces(mesh, centre, false);
    return mesh;
}

// The faces of the box [lo, hi] named by `faces` (bits -x, +x, -y, +y, -z, +z), each a k x k
// grid, facing into the box or out of it.
MeshSpec BoxFaces(const Point& lo, const Point& hi, unsigned faces, bool outward, int k = 4)
{
    MeshSpec mesh;
    const Vector3 size = hi - lo;
    for (int face = 0; face < 6; ++face) {
        if ((faces & (1u << face)) == 0)
            continue;
        const int axis = face / 2;
        const Vector3 a = axis == 0 ? Vector3{0, size.y, 0} : Vector3{size.x, 0, 0};
        const Vector3 b = axis == 2 ? Vector3{0, size.y, 0} : Vector3{0, 0, size.z};
        Point corner = lo;
        if (face % 2 == 1) {
            if (axis == 0)
                corner.x = hi.x;
            else if (axis == 1)
                corner.y = hi.y;
            else
                corner.z = hi.z;
        }
        const auto first = static_cast<std::uint32_t>(mesh.points.size());
        for (int i = 0; i <= k; ++i)
            for (int j = 0; j <= k; ++j)
                mesh.points.push_back(corner + a * (static_cast<float>(i) / k) + b * (static_cast<float>(j) / k));
        const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(i * (k + 1) + j); };
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) {
                mesh.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
    }
    OrientFaces(mesh, (lo + hi) * 0.5f, outward);
    return mesh;
}

Vector3 Rgb(const Colour& c) { return {c.r, c.g, c.b}; }

float Largest(const Vector3& v) { return std::max({v.x, v.y, v.z}); }

std::string Text(const Vector3& v)
{
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

class GIEnergy : public PhotonWorld {
protected:
    ~GIEnergy() override
    {
        buffer_.reset();
        GetRenderSettings().SetGIOptions(I::GIOptions{});
    }

    // An opaque KIV wall of diffuse colour rho: Lambertian, no specular or reflection layer.
    void AddWall(std::int32_t material, const Vector3& rho)
    {
        I::Materials::Kiv kiv;
        kiv.address = material;
        kiv.colour = C(rho.x, rho.y, rho.z);
        Apply(kiv);
        albedo_[MaterialAt(material)] = rho;
    }

    // A white point light of the intensity at `at`.
    void AddWhiteLight(const Point& at, float intensity)
    {
        I::PointLight light;
        light.address = kLight;
        light.colour = C(intensity, intensity, intensity);
        Apply(light);
        I::SetTransform transform;
        transform.address = kLight;
        transform.transform.rows = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {at.x, at.y, at.z}}};
        Apply(transform);
        Parent(0, kLight);
        GetGlobalScene().Update();
    }

    // The showcase's cuts hold at most 100 lights.
    void Generate(std::uint32_t photons, std::optional<float> clamp, std::uint32_t seed, std::int32_t limit = 100)
    {
        GetRenderSettings().SetGIOptions(I::GIOptions(clamp));
        GetGlobalScene().BuildKDTree();
        GetWorkerMersenne().Seed(seed);
        // Clearing the scene asks long builds to stop; this one is not to be cancelled.
        SetSkipWait(false);
        buffer_.reset();
        buffer_ = std::make_unique<GIBuffer>(GetGlobalScene(), true);
        buffer_->SetResolution(0);
        ASSERT_TRUE(buffer_->Generate(photons, limit));
    }

    // The colour of the hit of the ray from `from` along `direction`, with the GI buffer's
    // light or without; the hit's point, facing normal, surface and diffuse colour with it.
    struct Shaded {
        Vector3 colour;
        Point position;
        Normal normal;
        RayHit surface;
        Vector3 rho;
        bool hit = false;
    };
    Shaded Shade(const Point& from, const Vector3& direction, const RayHit& start, bool withGI)
    {
        IndirectLightSource* const source = GetIndirectLightSource();
        if (!withGI)
            SetIndirectLightSource(nullptr);
        EyeRay ray(from, direction, start);
        Sample* const sample = Shoot(ray);
        SetIndirectLightSource(source);
        Shaded shaded;
        const MaterialSample* const hit = sample != nullptr ? AsMaterialSample(*sample) : nullptr;
        if (hit != nullptr) {
            shaded.colour = Rgb(ColourOf(*sample));
            shaded.position = hit->GetPosition();
            shaded.normal = hit->GetFacingNormal();
            shaded.surface = hit->GetSurface();
            shaded.rho = albedo_.at(hit->GetHitMaterial());
            shaded.hit = true;
        }
        Release(sample);
        return shaded;
    }

    // The indirect irradiance the GI adds where the ray meets the wall, as the wall reads it.
    Vector3 IndirectIrradiance(const Point& from, const Vector3& direction)
    {
        const Shaded lit = Shade(from, direction, {}, true);
        const Shaded direct = Shade(from, direction, {}, false);
        EXPECT_TRUE(lit.hit && direct.hit);
        const Vector3 added = lit.colour - direct.colour;
        return {added.x * kPi / lit.rho.x, added.y * kPi / lit.rho.y, added.z * kPi / lit.rho.z};
    }

    // A mean and its standard error, per channel.
    struct Estimate {
        Vector3 mean;
        Vector3 error;
    };

    // The same over cuts made anew, each from its own draws of representatives: a cut is
    // one estimate among many.
    Estimate IndirectIrradiance(const Point& from, const Vector3& direction, int cuts)
    {
        Vector3 sum{}, squares{};
        for (int i = 0; i < cuts; ++i) {
            buffer_->ClearLightCutCache();
            const Vector3 e = IndirectIrradiance(from, direction);
            sum = sum + e;
            squares = squares + Scale(e, e);
        }
        return MeanAndError(sum, squares, static_cast<float>(cuts));
    }

    // The path tracer: from the shaded point, cosine-weighted directions through the scene's
    // intersection; each vertex adds pi times the radiance its own shading without GI sends
    // back (the direct light it reflects), and its diffuse colour carries the path on, with
    // Russian roulette on the largest channel.
    Estimate PathTraced(const Shaded& at, int paths, std::mt19937& random)
    {
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        Vector3 sum{}, squares{};
        for (int i = 0; i < paths; ++i) {
            Vector3 weight{1, 1, 1};
            Vector3 path{};
            Shaded from = at;
            for (;;) {
                const Shaded next = Shade(from.position, CosineDirection(from.normal, uniform(random), uniform(random)),
                                          from.surface, false);
                if (!next.hit)
                    break;
                path = path + Scale(weight, next.colour) * kPi;
                const float q = std::min(Largest(next.rho), 1.0f);
                if (!(uniform(random) < q))
                    break;
                weight = Scale(weight, next.rho) * (1.0f / q);
                from = next;
            }
            sum = sum + path;
            squares = squares + Scale(path, path);
        }
        return MeanAndError(sum, squares, static_cast<float>(paths));
    }

    // What the cut estimates: every virtual light's power x cos x cos / d², each with its
    // own shadow ray. Photons are independent (their virtual lights are not), so its standard
    // error comes from the spread of the photons' sums.
    Estimate VirtualLightSum(const Shaded& at, std::uint32_t photons) const
    {
        std::unordered_map<const Sample*, Vector3> perPhoton;
        const Point origin = at.position + at.normal * 1e-4f;
        for (const VirtualLightRecord* record : buffer_->GetRecords()) {
            const Vector3 d = record->GetPosition() - origin;
            const float near = Dot(at.normal, d);
            const float far = -Dot(record->GetNormal(), d);
            if (!(near > 0.0f && far > 0.0f))
                continue;
            const float distance2 = Dot(d, d);
            const float distance = std::sqrt(distance2);
            ShadowRay ray(origin, d / distance, distance, at.surface);
            if (GetGlobalScene().Intersect(ray))
                continue;
            Vector3& sum = perPhoton[record->GetSource()];
            sum = sum + Rgb(record->GetPower()) * (near * far / (distance2 * distance2));
        }
        Vector3 sum{}, squares{};
        for (const auto& [source, c] : perPhoton) {
            sum = sum + c;
            squares = squares + Scale(c, c);
        }
        const auto n = static_cast<float>(photons);
        Estimate e = MeanAndError(sum, squares, n);
        // A sum over n photons, not their mean.
        return {e.mean * n, e.error * n};
    }

    static Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

    static Estimate MeanAndError(const Vector3& sum, const Vector3& squares, float n)
    {
        const Vector3 mean = sum * (1.0f / n);
        const auto error = [n](float s, float m) { return std::sqrt(std::max(s / n - m * m, 0.0f) / n); };
        return {mean, {error(squares.x, mean.x), error(squares.y, mean.y), error(squares.z, mean.z)}};
    }

    // Cosine-weighted about n from two uniform numbers (a disc point lifted onto the hemisphere).
    static Vector3 CosineDirection(const Normal& n, float u1, float u2)
    {
        const Vector3 t = Normalise(std::fabs(n.x) < 0.6f ? Cross(n, Vector3{1, 0, 0}) : Cross(n, Vector3{0, 1, 0}));
        const Vector3 b = Cross(n, t);
        const float r = std::sqrt(u1);
        const float phi = 2.0f * kPi * u2;
        return t * (r * std::cos(phi)) + b * (r * std::sin(phi)) + n * std::sqrt(std::max(1.0f - u1, 0.0f));
    }

    std::unique_ptr<GIBuffer> buffer_;
    std::unordered_map<const Material*, Vector3> albedo_;
};

// Inside a closed sphere every point sees every other at the same geometric term 1 / (4 R²),
// so whatever the direct light does, the n-th bounce lights every point alike with rho^n of
// the mean direct irradiance, which a point light anywhere inside makes 4 pi I / area. The GI
// estimate here is that sum over the virtual lights, so its error is the count of deposits:
// each photon leaves k of them with P(k) = 2^-k at rho 0.5 (mean 2, variance 2), 1 / sqrt(2N)
// relative, 1.1 % at 4000 photons. Five per cent is over four of those and holds the facets'
// departure from the sphere; a factor of pi, 2 or 4 lost, or one bounce in three, lies far out.
// With a clamp of 0 every virtual light is clamped to nothing and the light comes from the
// final gathers alone: 30 cosine rays at the point, one at each point they meet, none a level
// deeper, which add up to rho (1 + rho) of the direct light, the light centred.
TEST_F(GIEnergy, InsideASphereTheBouncesAddRhoOverOneMinusRhoOfTheMeanDirectLight)
{
    constexpr float kRadius = 2.0f;
    constexpr float kRho = 0.5f;
    constexpr float kIntensity = 10.0f;
    struct Case {
        const char* name;
        Point light;
        // The clamps its cuts are made with, and what each gives of the indirect light over
        // the mean direct light.
        std::vector<std::pair<std::optional<float>, float>> clamps;
    };
    const Case cases[] = {
        {"light off centre", {0.5f, -0.6f, 0.4f}, {{std::nullopt, kRho / (1.0f - kRho)}}},
        {"light centred", {0.0f, 0.0f, 0.0f}, {{-1.0f, kRho / (1.0f - kRho)}, {0.0f, kRho * (1.0f + kRho)}}},
    };
    const MeshSpec sphere = InwardSphere({0, 0, 0}, kRadius, 24, 48);
    const float meanDirect = 4.0f * kPi * kIntensity / SurfaceArea(sphere);
    // Towards facets' insides, away from their edges.
    const Vector3 towards[] = {{1, 0.03f, 0.05f},    {-1, -0.04f, 0.02f}, {0.05f, 1, -0.03f},
                               {-0.02f, -1, 0.04f},   {0.1f, 0.07f, 1},    {0.09f, -0.05f, -1},
                               {0.6f, 0.62f, 0.51f}, {-0.5f, 0.31f, -0.8f}};
    for (const Case& c : cases) {
        Apply(I::ClearScene{});
        albedo_.clear();
        AddWall(100, {kRho, kRho, kRho});
        AddMesh(10, sphere, 100u);
        AddWhiteLight(c.light, kIntensity);
        Generate(4000, std::nullopt, 11);
        for (const auto& [clamp, bounces] : c.clamps) {
            SCOPED_TRACE(std::string(c.name) + (clamp ? ", clamp " + std::to_string(*clamp) : ", re-scaled"));
            // Cuts read the clamp as they are made.
            GetRenderSettings().SetGIOptions(I::GIOptions(clamp));
            buffer_->ClearLightCutCache();
            const float expected = bounces * meanDirect;
            for (const Vector3& d : towards) {
                const Vector3 e = IndirectIrradiance({0, 0, 0}, Normalise(d));
                EXPECT_NEAR(e.x, expected, 0.05f * expected) << "towards " << Text(d);
                EXPECT_NEAR(e.y, e.x, 1e-4f * expected);
            }
        }
    }
}

// A room of 4 x 3 x 2.5 m, closed, with a red and a green wall and a white block on the
// floor, lit by a point light 0.4 m under the ceiling. At points on the ceiling, the walls,
// the block and the floor in the block's shadow the GI must give what the path tracer finds.
// All three parts are estimates whose standard errors are measured here: the path tracer's
// from the spread of its paths, the photons' from the spread of the photons' sums over their
// virtual lights (photons are independent, their lights are not), and the cut's from the
// spread of cuts made anew. The cuts hold up to 1000 lights, where they sum their virtual
// lights to within half a per cent, so that what is checked is the light the photons carry,
// not how closely 100 lights stand in for 20000. The difference must stay within four
// standard errors of the three together, and those within 6 % of the value (2 to 5 % at
// these counts, most in the shadow), so that a lost factor or a lost bounce cannot hide in
// the tolerance.
// The lights' lift off their surfaces (1 cm) adds about 1 % to what they give here.
TEST_F(GIEnergy, InAFurnishedBoxTheGIGivesWhatAPathTracerFinds)
{
    constexpr std::uint32_t kPhotons = 8000;
    constexpr std::int32_t kLimit = 1000;
    constexpr int kPaths = 8000;
    constexpr int kCuts = 4;
    const Point lo{-2.0f, -1.5f, 0.0f};
    const Point hi{2.0f, 1.5f, 2.5f};
    AddWall(100, {0.6f, 0.6f, 0.6f});
    AddWall(101, {0.63f, 0.16f, 0.12f});
    AddWall(102, {0.14f, 0.45f, 0.1f});
    AddMesh(10, BoxFaces(lo, hi, 0b111100, false), 100u);
    AddMesh(11, BoxFaces(lo, hi, 0b000001, false), 101u);
    AddMesh(12, BoxFaces(lo, hi, 0b000010, false), 102u);
    // Its bottom stands on the floor.
    AddMesh(13, BoxFaces({-0.6f, -0.2f, 0.0f}, {0.4f, 0.8f, 1.0f}, 0b101111, true, 2), 100u);
    AddWhiteLight({0.3f, -0.4f, 2.1f}, 10.0f);
    Generate(kPhotons, std::nullopt, 5, kLimit);

    const Point eye{0.0f, -1.4f, 1.2f};
    const struct {
        Point eye;
        Point target;
    } targets[] = {
        {eye, {0.5f, 0.5f, 2.5f}},                  // the ceiling
        {eye, {-2.0f, 0.1f, 1.1f}},                 // the red wall
        {eye, {-0.15f, -0.2f, 0.45f}},              // the block's front
        {{-0.1f, 1.45f, 1.0f}, {-0.1f, 1.2f, 0.0f}}, // the floor in the block's shadow
    };
    std::mt19937 random(3);
    for (const auto& [from, target] : targets) {
        const Vector3 d = Normalise(target - from);
        SCOPED_TRACE(Text(target - Point{}));
        const Shaded at = Shade(from, d, {}, false);
        ASSERT_TRUE(at.hit);
        ASSERT_LT(Length(at.position - target), 0.01f);
        const Estimate gi = IndirectIrradiance(from, d, kCuts);
        const Estimate traced = PathTraced(at, kPaths, random);
        const Estimate lights = VirtualLightSum(at, kPhotons);
        const Vector3 variance = Scale(traced.error, traced.error) + Scale(lights.error, lights.error) +
                                 Scale(gi.error, gi.error);
        const float value[3] = {traced.mean.x, traced.mean.y, traced.mean.z};
        const float mine[3] = {gi.mean.x, gi.mean.y, gi.mean.z};
        const float error[3] = {std::sqrt(variance.x), std::sqrt(variance.y), std::sqrt(variance.z)};
        for (int c = 0; c < 3; ++c) {
            EXPECT_LT(error[c], 0.06f * value[c]) << "channel " << c;
            EXPECT_NEAR(mine[c], value[c], 4.0f * error[c])
                << "channel " << c << "; the virtual lights sum to " << Text(lights.mean);
        }
    }
}

} // namespace
} // namespace gt
