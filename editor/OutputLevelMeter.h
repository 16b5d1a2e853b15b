#pragma once

#include "ui/toolkit/UIElement.h"

#include <array>
#include <atomic>
#include <cstdint>

// The editor's output level meter: the left and right output peaks as two bars. The meter thread merges the
// output's peaks in every tick and asks for a redraw; drawing shows what was merged since the last drawing
// and starts the next period from zero, while the held peaks only ever rise (until ResetHeld).
class OutputLevelMeter : public UIElement
{
public:
    OutputLevelMeter();

    // Any thread: each value becomes the larger of itself and the new peak.
    void MergePeaks(float left, float right);
    float Level(int32_t side) const { return fLevel[static_cast<size_t>(side & 1)].load(); }
    float Held(int32_t side) const { return fHeld[static_cast<size_t>(side & 1)].load(); }
    void ResetHeld();
    // How often the meter thread asked the window to redraw the meter.
    uint64_t RedrawRequests() const { return fRedrawRequests.load(); }
    void CountRedrawRequest() { fRedrawRequests.fetch_add(1); }

    void Draw(PDrawSurface* surface) override;

private:
    std::array<std::atomic<float>, 2> fLevel{};
    std::array<std::atomic<float>, 2> fHeld{};
    std::atomic<uint64_t> fRedrawRequests{0};
};
