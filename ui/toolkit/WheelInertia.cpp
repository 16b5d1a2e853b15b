#include "ui/toolkit/WheelInertia.h"

#include "framework/PTime.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <algorithm>

namespace
{
// Events closer together than this count as one impulse (a wheel notch sends several).
constexpr int64_t kImpulseGapMicros = 12000;
} // namespace

void WheelInertia::OnWheel(float delta, UIElementWindow* target, std::function<bool(uint64_t)> step)
{
    OnWheelAt(SystemTimeMicros(), delta, target, std::move(step));
}

void WheelInertia::OnWheelAt(int64_t nowMicros, float delta, UIElementWindow* target,
                             std::function<bool(uint64_t)> step)
{
    if (nowMicros - lastImpulse.load() < kImpulseGapMicros) return;
    lastImpulse.store(nowMicros);
    const float maximum = toolkit_options::MaxScrollingDeltaY();
    const float push = toolkit_options::ScrollingDeltaMousewheel();
    const float v = velocity.load();
    velocity.store(delta > 0 ? std::max(v - push, -maximum) : std::min(v + push, maximum));
    if (animation.load() == nullptr && target != nullptr)
    {
        window.store(target);
        animation.store(target->AddTimer(0, std::move(step)));
    }
}

bool WheelInertia::Step()
{
    const float maximum = toolkit_options::MaxScrollingDeltaY();
    switch (mode.load())
    {
    case kAccelerateNegative:
        velocity.store(std::max(velocity.load() - toolkit_options::ScrollingDeltaAccelerate(), -maximum));
        return true;
    case kAcceleratePositive:
        velocity.store(std::min(velocity.load() + toolkit_options::ScrollingDeltaAccelerate(), maximum));
        return true;
    case kCoast:
    {
        const float v = velocity.load();
        if (v == 0)
        {
            animation.store(nullptr);
            return false;
        }
        const float decelerate = toolkit_options::ScrollingDeltaDecelerate();
        const float next = v < 0 ? v + decelerate : v - decelerate;
        if ((v < 0 && next > 0) || (v > 0 && next < 0))
        {
            velocity.store(0);
            remainder.store(0);
            animation.store(nullptr);
            return false;
        }
        velocity.store(next);
        return true;
    }
    default:
        return true;
    }
}

void WheelInertia::Clear()
{
    animation.store(nullptr);
    window.store(nullptr);
    mode.store(kCoast);
    velocity.store(0);
    remainder.store(0);
    lastImpulse.store(0);
}
