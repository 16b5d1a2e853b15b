#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class UIElementWindow;

// The scrolling velocity that wheel events push and a per-frame step lets decay. The owner keeps the record
// and supplies the step that applies the velocity to its own scroll position; the window's timer thread
// calls that step every frame. Wheel input and the timer thread both write the fields, so they are atomics.
// A zeroed record is at rest.
struct WheelInertia
{
    // Mode: 0 coast to rest; 1 accelerate towards negative velocity; 2 towards positive velocity.
    static constexpr int32_t kCoast = 0;
    static constexpr int32_t kAccelerateNegative = 1;
    static constexpr int32_t kAcceleratePositive = 2;

    std::atomic<void*> animation{nullptr};
    std::atomic<UIElementWindow*> window{nullptr};
    std::atomic<int32_t> mode{kCoast};
    std::atomic<float> velocity{0};
    std::atomic<float> remainder{0};
    std::atomic<int64_t> lastImpulse{0};

    // One wheel event at the current system time. Only the delta's sign counts: above 0 scrolls towards the
    // start. Starts the window's per-frame timer with the step when no motion runs.
    void OnWheel(float delta, UIElementWindow* window, std::function<bool(uint64_t)> step);
    // The same at a given time (µs of system time).
    void OnWheelAt(int64_t nowMicros, float delta, UIElementWindow* window,
                   std::function<bool(uint64_t)> step);
    // One frame; false when the motion has ended.
    bool Step();
    // Back to rest (owners that can no longer scroll).
    void Clear();
};
