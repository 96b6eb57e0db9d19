#pragma once
// What the render benchmarks' main functions share: the engine started as the renderer
// program starts it around the benchmark run, and the render threads ended after it.
#include "TimingReporter.h"
#include "corvane/EngineStartup.h"
#include "materials/InstallMaterials.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

inline void RunRenderBenchmarks(int& argc, char** argv, TimingReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    Orvex::InitialiseEngine();
    Orvex::InstallMaterials();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

// True when the threads the owner runs have ended (or there is no owner). Threads that did not
// end keep their objects, so the owner is then left alive.
template <class Owner>
bool EndRenderThreads(std::unique_ptr<Owner>& owner)
{
    if (owner && !owner->End()) {
        static_cast<void>(owner.release());
        return false;
    }
    owner.reset();
    return true;
}

} // namespace bench
