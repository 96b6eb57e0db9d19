#pragma once

#include "foundation/Vector.h"

#include <array>

namespace Orvex {

// Judd-Vos modified CIE 1931 2-degree colour-matching functions (Vos 1978),
// xbar, ybar, zbar from 380 nm to 700 nm in steps of 5 nm, as published.
inline constexpr float kJuddVosFirstWavelengthNm = 380.0f;
inline constexpr float kJuddVosStepNm = 5.0f;

extern const std::array<Vector3, 65> kJuddVosColourMatching;

} // namespace Orvex
