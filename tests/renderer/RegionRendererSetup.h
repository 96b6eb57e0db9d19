#pragma once
// What a region renderer needs of the process before its first use in a test: the image
// pipeline, the sample heap and the workers' generators, set up once.
#include "foundation/SampleAllocator.h"
#include "foundation/WorkerGenerators.h"
#include "output/OutputImagePipeline.h"

namespace test {

inline void SetUpRegionRendering()
{
    static const bool initialised = [] {
        Orvex::InstallImagePipeline();
        Orvex::DefaultSampleHeap();
        Orvex::InitWorkerMersenneGenerators();
        Orvex::InitWorkerSobol1Generators();
        Orvex::InitWorkerSobol2Generators();
        return true;
    }();
    (void)initialised;
}

} // namespace test
