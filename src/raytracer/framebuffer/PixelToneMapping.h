#pragma once
// The tone mapper that pixel averages apply. Its holder belongs to the image pipeline, which
// builds on the framebuffer, so the renderer hands the holder's reader in at start-up; without
// one, colours are averaged unmapped.
#include "output/ToneMapper.h"

#include <memory>

namespace Orvex {

using ToneMapperSource = std::shared_ptr<const ToneMapper> (*)();

// Null removes the source.
void SetPixelToneMapperSource(ToneMapperSource source);
// The active tone mapper, or null without a source.
std::shared_ptr<const ToneMapper> GetPixelToneMapper();

} // namespace Orvex
