#include "editor/phraseeditor/ScrollMomentum.h"

#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIToolkitOptions.h"

#include <algorithm>
#include <cmath>
#include <utility>

ScrollMomentum::ScrollMomentum(std::function<bool(int pixels)> scrollRows)
    : fScrollRows(std::move(scrollRows))
{
}

ScrollMomentum::~ScrollMomentum()
{
    Detach();
}

void ScrollMomentum::Detach()
{
    if (!fRecord->alive) return;
    UIElementWindow* scrolling = fRecord->window;
    const bool locked = scrolling != nullptr && scrolling->LockWindow();
    fRecord->alive = false;
    if (locked) scrolling->UnlockWindow();
}

void ScrollMomentum::Push(float impulse, UIElementWindow* window, int64_t now)
{
    if (window == nullptr) return;
    if (!window->LockWindow()) return;
    Record& record = *fRecord;
    if (now - record.lastImpulse > kImpulseSpacing)
    {
        record.lastImpulse = now;
        const float acceleration = toolkit_options::ScrollingDeltaMousewheel();
        const float maximum = toolkit_options::MaxScrollingDeltaY();
        if (impulse > 0)
            record.velocity = std::max(record.velocity - acceleration, -maximum);
        else
            record.velocity = std::min(record.velocity + acceleration, maximum);
        if (!record.running)
        {
            record.window = window;
            std::shared_ptr<Record> shared = fRecord;
            record.running = window->AddTimer(0,
                                              [shared, this](uint64_t)
                                              {
                                                  // An owner gone meanwhile has ended its record.
                                                  if (!shared->alive) return false;
                                                  return Step();
                                              }) != nullptr;
        }
    }
    window->UnlockWindow();
}

bool ScrollMomentum::Step()
{
    Record& record = *fRecord;
    UIElementWindow* target = record.window.load();
    const bool locked = target != nullptr && target->LockWindow();
    auto finish = [&](bool goesOn)
    {
        if (!goesOn)
        {
            record.running = false;
            record.velocity = 0;
            record.remainder = 0;
            record.lastImpulse = INT64_MIN / 2;
            record.window = nullptr;
        }
        if (locked) target->UnlockWindow();
        return goesOn;
    };
    const float deceleration = toolkit_options::ScrollingDeltaDecelerate();
    if (record.velocity == 0) return finish(false);
    if (record.velocity < 0)
    {
        record.velocity += deceleration;
        if (record.velocity >= 0) return finish(false);
    }
    else
    {
        record.velocity -= deceleration;
        if (record.velocity <= 0) return finish(false);
    }
    const float c = record.remainder + record.velocity;
    const float n = std::floor(c + 0.5f);
    record.remainder = c - n;
    // A scroll that moved nothing has met its limit (or ran out of speed): the momentum ends there.
    return finish(fScrollRows(static_cast<int>(n)));
}
