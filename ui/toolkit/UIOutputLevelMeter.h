#pragma once

#include "ui/toolkit/UIElement.h"

#include <array>
#include <atomic>

class PFont;

// The stereo meter of the master output on the audio settings page: two bars of 3-pixel segments from -30 dB
// to 0 dB, each with a held peak segment, and a dB scale below. The meter thread raises the values; every
// draw lets them fall, so a silent output fades out over a few draws.
class UIOutputLevelMeter : public UIElement
{
public:
    static constexpr uint32_t kBackground = 0xFF000000;
    static constexpr uint32_t kLit = 0xFF00B200;
    static constexpr uint32_t kPeak = 0x8032FF00;
    static constexpr uint32_t kRed = 0x80FF0000; // kept with the others; nothing draws it
    static constexpr float kLevelFall = 0.6f;
    static constexpr float kPeakFall = 0.9f;

    // The preferred width in base font units (16 when not above 0); the second size is kept, not used.
    UIOutputLevelMeter(float width, float second);
    ~UIOutputLevelMeter() override;
    UIOutputLevelMeter(const UIOutputLevelMeter&) = delete;
    UIOutputLevelMeter& operator=(const UIOutputLevelMeter&) = delete;

    // Raises each level and each peak to the amplitude when it is larger; never lowers them. Any thread.
    void Update(float left, float right);
    float Level(int side) const { return fLevels[side & 1].load(std::memory_order_relaxed); }
    float Peak(int side) const { return fPeaks[side & 1].load(std::memory_order_relaxed); }
    float SecondSize() const { return fSecond; }

    void UpdateLayout() override;
    // Paints and then lets the values fall once.
    void Draw(PDrawSurface* surface) override;
    void CalculateLimits() override;

    // The part of the bar an amplitude leaves dark: 0 at full scale, 1 at -30 dB.
    static float Unlit(float amplitude);
    // How many of n segments an amplitude lights (at least 1), and which one its peak lights (0-based).
    static int LitSegments(float amplitude, int n);
    static int PeakSegment(float amplitude, int n);

private:
    void DrawBar(PDrawSurface* surface, float left, float top, int n, float height, float level, float peak);
    void DrawLabel(PDrawSurface* surface, const char* text, float x, float y);

    float fWidthUnits;
    float fSecond;
    std::array<std::atomic<float>, 2> fLevels{};
    std::array<std::atomic<float>, 2> fPeaks{};
    PFont* fFont = nullptr;
    int32_t fLabelWidth = 0;
    int32_t fLabelHeight = 0;
};
