#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class UIElementWindow;

// The momentum the wheel gives the piano roll's rows: a push adds the wheel acceleration to the speed (up to
// the toolkit's maximum), and a frame step on the window's animation pump scrolls the rows by the speed and
// slows it down until it is spent or the rows meet their end. The steps run on the window's tick thread and
// change the record only under the window lock; the pump holds the record, not its owner, so that an owner
// gone meanwhile (the record marked dead) ends it at its next frame.
class ScrollMomentum
{
public:
    // A wheel notch's push; only its sign counts, the speed grows by the wheel acceleration.
    static constexpr float kWheelImpulse = 4.0f;
    // Pushes closer together than this (µs) count once.
    static constexpr int64_t kImpulseSpacing = 11999;

    // scrollRows scrolls by whole pixels (negative towards higher pitches) and tells whether anything moved.
    explicit ScrollMomentum(std::function<bool(int pixels)> scrollRows);
    ~ScrollMomentum();
    ScrollMomentum(const ScrollMomentum&) = delete;
    ScrollMomentum& operator=(const ScrollMomentum&) = delete;

    // A push at now (µs) in the direction of its sign; starts the frame step on window's pump when the
    // momentum was at rest.
    void Push(float impulse, UIElementWindow* window, int64_t now);
    // Marks the record dead: a frame step still pending ends without scrolling. Its owner calls this before
    // anything the steps use goes.
    void Detach();
    // In pixels per frame; 0 at rest.
    float Velocity() const { return fRecord->velocity; }
    bool Running() const { return fRecord->running; }

private:
    struct Record
    {
        std::atomic<bool> alive{true};
        bool running = false;
        float velocity = 0;
        float remainder = 0;
        int64_t lastImpulse = INT64_MIN / 2;
        std::atomic<UIElementWindow*> window{nullptr};
    };
    // One frame; false when the momentum has ended.
    bool Step();

    std::function<bool(int)> fScrollRows;
    std::shared_ptr<Record> fRecord = std::make_shared<Record>();
};
