/*
 * Finds the cell that holds a direction in one pass over the table, adding up the weights on the
 * way, and turns that cell's share of the total into a density over solid angle.
 */
#include "foundation/AngularTable.h"

#include "foundation/DirectionMapping.h"
#include "foundation/SampleMappings.h"

#include <cmath>

namespace Orvex {

float AngularTable::Pdf(std::span<const AngularCell> cells, const Vector3& d)
{
    float phi = std::atan2(d.y, d.x);
    // atan2 gives -pi to pi, so a negative azimuth moves up one turn: -pi/2 becomes 3 pi/2.
    if (phi < 0.0f)
        phi += kTwoPi;
    const float theta = kHalfPi - std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y));

    float total = 0.0f;
    const AngularCell* match = nullptr;
    for (const AngularCell& cell : cells) {
        total += cell.weight;
        // Half-open ranges give a direction on an edge shared by two cells to the upper cell only.
        if (cell.theta0 <= theta && theta < cell.theta1 && cell.phi0 <= phi && phi < cell.phi1)
            match = &cell;
    }
    if (match == nullptr || total == 0.0f || match->weight == 0.0f)
        return 0.0f;
    // The cell's area on the unit sphere: theta 0 to pi/2 with phi 0 to 2 pi gives (1 - 0) * 2 pi,
    // a hemisphere.
    const float solidAngle = (std::cos(match->theta0) - std::cos(match->theta1)) * (match->phi1 - match->phi0);
    return match->weight / total / solidAngle;
}

}  // namespace Orvex
