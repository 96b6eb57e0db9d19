#pragma once

namespace Orvex {

// Real spherical harmonics of degree l and order m.
float SHNormalisation(int l, int m);
float SHLegendre(int l, int m, float theta);
float SHAzimuth(int m, float phi);

enum SHBasisFlags : int {
    SHWithLegendre = 1,
    SHWithAzimuth = 2,
};

float SHBasis(int l, int m, float theta, float phi, int flags);

} // namespace Orvex
