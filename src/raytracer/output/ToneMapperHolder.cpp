/*
 * Keeps the active mapper and two exposures in atomics. The exposure setters store the new value
 * first and then go through Reinstall and SetType, which reads both exposures back and publishes a
 * newly built mapper. The free functions at the end add a log line.
 */
#include "output/ToneMapperHolder.h"

#include "foundation/Logstream.h"

#include <atomic>

namespace Orvex::ToneMapperHolder {

namespace {

struct Holder {
    std::atomic<std::shared_ptr<const ToneMapper>> active{std::make_shared<IdentityToneMapper>()};
    std::atomic<float> automaticExposure{0.0f};
    std::atomic<float> userExposure{0.0f};
};

Holder& TheHolder()
{
    static Holder holder;
    return holder;
}

int ActiveType()
{
    return GetActive()->GetType();
}

// Mappers cannot change after construction, so a new exposure needs a new object; identity ignores
// exposure and stays.
void Reinstall()
{
    const int type = ActiveType();
    if (type == 1 || type == 2)
        SetType(type);
}

} // namespace

std::shared_ptr<const ToneMapper> GetActive()
{
    return TheHolder().active.load();
}

void Reset(std::shared_ptr<const ToneMapper> mapper)
{
    // A reader still holding the previous mapper keeps it alive until it lets go.
    TheHolder().active.store(std::move(mapper));
}

void SetType(int type)
{
    // User 1 and automatic -0.5 sum to 0.5, so the new mapper's scale is exp(0.5).
    const float exposure = GetUserExposure() + GetAutomaticExposure();
    switch (type) {
    case 0:
        Reset(std::make_shared<IdentityToneMapper>());
        break;
    case 1:
        Reset(std::make_shared<SimpleToneMapper>(exposure));
        break;
    case 2:
        Reset(std::make_shared<BetterToneMapper>(exposure));
        break;
    default:
        break;
    }
}

void SetUserExposure(float exposure)
{
    TheHolder().userExposure.store(exposure);
    Reinstall();
}

void SetAutomaticExposure(float exposure)
{
    if (TheHolder().automaticExposure.load() == exposure)
        return;
    TheHolder().automaticExposure.store(exposure);
    Reinstall();
}

float GetUserExposure()
{
    return TheHolder().userExposure.load();
}

float GetAutomaticExposure()
{
    return TheHolder().automaticExposure.load();
}

} // namespace Orvex::ToneMapperHolder

namespace Orvex {

void LogNewExposure()
{
    GetLogstream() << "New exposure: " << ToneMapperHolder::GetUserExposure() + ToneMapperHolder::GetAutomaticExposure()
                   << std::endl;
}

void SetToneMapperExposure(float exposure)
{
    ToneMapperHolder::SetUserExposure(exposure);
    LogNewExposure();
}

void SetToneMapperAutomaticExposure(float exposure)
{
    ToneMapperHolder::SetAutomaticExposure(exposure);
    // Logs even when the value was unchanged and no mapper was rebuilt.
    LogNewExposure();
}

} // namespace Orvex
