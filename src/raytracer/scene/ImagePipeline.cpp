/*
 * Keeps a plain, non-owning pointer to the installed pipeline; the getter checks it on each call
 * and throws while it is null.
 */
#include "scene/ImagePipeline.h"

#include <stdexcept>

namespace Orvex {

namespace {

ImagePipeline* installedPipeline = nullptr;

} // namespace

void SetImagePipeline(ImagePipeline* pipeline)
{
    installedPipeline = pipeline;
}

ImagePipeline& GetImagePipeline()
{
    if (installedPipeline == nullptr)
        throw std::logic_error("No image pipeline is installed");
    return *installedPipeline;
}

} // namespace Orvex
