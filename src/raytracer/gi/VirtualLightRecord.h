#pragma once
// A virtual point light left where a photon deposited light: position, normal facing the
// photon's side, and a power recomputed from the photon's source sample whenever light
// colours change.
#include "foundation/Colour.h"
#include "foundation/Vector.h"

#include <vector>

namespace Orvex {

class Sample;

// (r + g + b) x a / 3.
inline float Intensity(const Colour& c) { return (c.r + c.g + c.b) * c.a * 0.33333334f; }

class VirtualLightRecord {
public:
    // Normalises the normal in double precision. The source must outlive the record.
    VirtualLightRecord(const Point& position, const Normal& normal, const Colour& colour, const Sample* source);

    // power = colour x the source's current colour, with the colour's alpha.
    void UpdatePower();

    const Point& GetPosition() const { return position_; }
    const Normal& GetNormal() const { return normal_; }
    const Colour& GetPower() const { return power_; }
    const Colour& GetColour() const { return colour_; }
    const Sample* GetSource() const { return source_; }

private:
    Point position_;
    Normal normal_;
    Colour power_;
    const Sample* source_;
    Colour colour_;
};

// Owns its records.
class VirtualLightList {
public:
    VirtualLightList() = default;
    VirtualLightList(const VirtualLightList&) = delete;
    VirtualLightList& operator=(const VirtualLightList&) = delete;
    ~VirtualLightList();

    std::vector<VirtualLightRecord*> records;
};

} // namespace Orvex
