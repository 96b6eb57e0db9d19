#pragma once
// The one active tone mapper of the process with the user and automatic exposures that
// scale it (identity and both exposures 0 until an exposure message turns mapping on).
// Written on the render thread between parallel loops; the mapper is published atomically, so
// readers on any thread see a whole one.
#include "output/ToneMapper.h"

#include <memory>

namespace Orvex::ToneMapperHolder {

// Never null.
std::shared_ptr<const ToneMapper> GetActive();
void Reset(std::shared_ptr<const ToneMapper> mapper);
// 0 identity, 1 simple, 2 better, scaled by exp(user + automatic); other types change nothing.
void SetType(int type);
// Re-installs a simple or better mapper so the new scale takes effect.
void SetUserExposure(float exposure);
// Only a changed value re-installs the mapper.
void SetAutomaticExposure(float exposure);
float GetUserExposure();
float GetAutomaticExposure();

} // namespace Orvex::ToneMapperHolder

namespace Orvex {

// "New exposure: " and user + automatic exposure.
void LogNewExposure();
void SetToneMapperExposure(float exposure);
void SetToneMapperAutomaticExposure(float exposure);

} // namespace Orvex
