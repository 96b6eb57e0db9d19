#pragma once
// One Mersenne, one one-dimensional and one two-dimensional Sobol generator per worker,
// and the one two-dimensional Sobol generator of the image plane.
#include "foundation/RandomGeneratorMersenne.h"
#include "foundation/RandomGeneratorSobol.h"

#include <cstdint>
#include <optional>

namespace Orvex {

// The calling worker's entry (entry 0 outside parallel loops). Entries are re-seeded in
// place and never reallocated, so a reference stays valid for the process.
RandomGeneratorMersenne& GetWorkerMersenne();
RandomGeneratorSobol<1>& GetWorkerSobol1();
RandomGeneratorSobol<2>& GetWorkerSobol2();

// Fill the tables with GetProcessorCount() entries seeded clock() + i + 89726349. The
// tables are filled this way on first use too; start-up calls these so the work is done
// before any thread starts.
void InitWorkerMersenneGenerators();
void InitWorkerSobol1Generators();
void InitWorkerSobol2Generators();

// Re-seeds entry i of every table with i + base + 89726349, base being the seed when
// given, else the clock read anew for each entry. Called at the start of every render:
// with the same seed every render gives each entry the same stream.
void ReseedWorkerGenerators(std::optional<std::uint32_t> seed);

// The image-plane generator, seeded from the time on first use; render thread only.
RandomGeneratorSobol<2>& GetImagePlaneSobol();

}  // namespace Orvex
