#pragma once
// The image pipeline the scene layer uses: filters, colour corrections, the tone mapper holder
// and movies.
#include "scene/ImagePipeline.h"

namespace Orvex {

// The process's one pipeline.
ImagePipeline& GetOutputImagePipeline();

// At start-up, before the render thread applies any change: installs the pipeline with
// SetImagePipeline, the holder's mapper for pixel averages, the gamma 2.2 colour correction
// and the metadata namespace.
void InstallImagePipeline();

} // namespace Orvex
