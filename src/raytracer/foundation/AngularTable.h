#pragma once
// Density of a direction under a table of angular cells (polar from +z, azimuth from +x).
#include "foundation/Vector.h"

#include <span>

namespace Orvex {

struct AngularCell {
    float theta0;
    float theta1;
    float phi0;
    float phi1;
    float weight;
};

struct AngularTable {
    // weight / total weight / solid angle of the last cell that holds d; 0 when no cell
    // holds it, or its weight or the total is 0.
    static float Pdf(std::span<const AngularCell> cells, const Vector3& d);
};

}  // namespace Orvex
