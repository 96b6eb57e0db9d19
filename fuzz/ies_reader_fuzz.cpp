// Photometric texts as bad input: the reader, then lookups in every kind of direction and
// photon directions from the profile. Small valid texts seed the corpus: a downlight with
// CR LF line ends, quadrant data with LF line ends and half-plane data with wrapped rows.
#include "lights/IESProfile.h"
#include "lights/IESTexts.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

using namespace Orvex;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The corpus folder (the first argument that is a folder) gets the seeds.
    for (int i = 1; i < *argc; ++i) {
        const std::filesystem::path corpus((*argv)[i]);
        std::error_code error;
        if ((*argv)[i][0] == '-' || !std::filesystem::is_directory(corpus, error))
            continue;
        std::string wrapped = test::IESText({0, 45, 90, 135, 180}, {0, 90, 180},
                                            {{5, 4, 3, 2, 1}, {4, 3, 2, 1, 0}, {3, 2, 1, 0, 0}}, "\n");
        wrapped.replace(wrapped.find("4.000000 3.000000"), 9, "4.000000\n");
        const struct {
            const char* name;
            std::string text;
        } seeds[] = {
            {"seed-downlight.ies", test::IESText({0, 30, 60, 90}, {0}, {{1500, 1200, 600, 0}}, "\r\n")},
            {"seed-quadrant.ies", test::IESText({0, 90}, {0, 30, 90}, {{100, 50}, {80, 40}, {60, 30}}, "\n", 1,
                                                "-0.5 -0.5 -0.5")},
            {"seed-half-plane.ies", wrapped},
        };
        for (const auto& seed : seeds)
            std::ofstream(corpus / seed.name, std::ios::binary | std::ios::trunc) << seed.text;
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const IESProfile profile(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto function = profile.CreateSphericalFunction();
    volatile float sink = 0.0f;
    for (const Vector3& d : {Vector3{0, 0, -1}, Vector3{0, 0, 1}, Vector3{1, 0, 0}, Vector3{-1, -1e-7f, 0.3f},
                             Vector3{0.2f, -0.7f, -0.1f}, Vector3{}})
        sink = sink + function->Evaluate(d);
    for (int i = 0; i < 8; ++i) {
        const Vector3 d = function->SampleDirection();
        sink = sink + function->Evaluate(d);
    }
    return 0;
}
