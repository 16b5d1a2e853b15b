#pragma once

// A mouse drag on a headless window, taken by the window's own mouse loops as a user's would be.
#include "framework/PTimer.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "ui/window/UIKitWindow.h"

#include <cstdint>
#include <functional>
#include <vector>

// Time passes only when a mouse loop sleeps; each sleep hands the next scripted event to the platform.
class PointerClock final : public PTimerClock
{
public:
    int64_t now = 1000000;
    std::function<void()> onSleep;
    int64_t Now() override { return now; }
    void Sleep(int64_t micros) override
    {
        now += micros;
        if (onSleep) onSleep();
    }
    void Wake() override {}
};

inline kit_event PointerEvent(UIKitWindow* window, KitEventType type, PPoint where, int32_t clicks = 1)
{
    kit_event made;
    made.type = type;
    made.window = window->GetNativeWindow();
    made.where = where;
    made.button = 1;
    made.clicks = clicks;
    return made;
}

// A press at from, a move to to and the release there, taken by the window's mouse loops.
inline void DragPointer(HeadlessPlatform& platform, UIKitWindow* window, PPoint from, PPoint to)
{
    PointerClock clock;
    window->SetLoopClock(&clock);
    std::vector<kit_event> script = {
        PointerEvent(window, KitEventType::MouseMoved, PPoint((from.x + to.x) / 2, (from.y + to.y) / 2)),
        PointerEvent(window, KitEventType::MouseMoved, to), PointerEvent(window, KitEventType::MouseUp, to)};
    size_t next = 0;
    clock.onSleep = [&]
    {
        if (next < script.size()) platform.Post(script[next++]);
    };
    platform.Inject(PointerEvent(window, KitEventType::MouseDown, from));
    while (next < script.size())
        platform.Post(script[next++]);
    platform.DeliverPostedEvents();
    clock.onSleep = nullptr;
    window->SetLoopClock(nullptr);
    window->RecalculateLayout2(true);
}

// The second press of a double click at where, and its release.
inline void DoubleClickPointer(HeadlessPlatform& platform, UIKitWindow* window, PPoint where)
{
    platform.Inject(PointerEvent(window, KitEventType::MouseDown, where, 2));
    platform.Inject(PointerEvent(window, KitEventType::MouseUp, where, 2));
}
