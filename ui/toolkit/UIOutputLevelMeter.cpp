#include "ui/toolkit/UIOutputLevelMeter.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "ui/toolkit/UIColorManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
constexpr float kDefaultWidthUnits = 16;
constexpr float kFontUnits = 0.7f;
constexpr float kLaidOutFontSize = 9;
constexpr uint32_t kOutlineToken = 0xF00000;
constexpr uint32_t kTextToken = 0xF30000;

struct scale_label
{
    const char* text;
    float fraction;
};
constexpr scale_label kScale[] = {{"0", 1.0f},   {"-3", 0.9f},  {"-6", 0.8f},           {"-9", 0.7f},
                                  {"-12", 0.6f}, {"-15", 0.5f}, {"-18", 0.4f},          {"-21", 0.3f},
                                  {"-24", 0.2f}, {"-27", 0.1f}, {"-\xE2\x88\x9E", 0.0f}};

void RaiseMeterValue(std::atomic<float>& value, float to)
{
    float now = value.load(std::memory_order_relaxed);
    // A NaN never raises anything.
    while (to > now && !value.compare_exchange_weak(now, to, std::memory_order_relaxed))
    {
    }
}

void ScaleMeterValue(std::atomic<float>& value, float factor)
{
    value.store(value.load(std::memory_order_relaxed) * factor, std::memory_order_relaxed);
}
} // namespace

UIOutputLevelMeter::UIOutputLevelMeter(float width, float second)
    : UIElement(UI_WILL_DRAW, 0), fWidthUnits(width > 0 ? width : kDefaultWidthUnits), fSecond(second)
{
    PFontManager* fonts = PFontManager::Get();
    fFont = fonts->GetFont("system", 0, PFontManager::ScaleSize(kFontUnits), 0);
    fonts->MeasureText("L", 1, fFont, &fLabelWidth, &fLabelHeight);
}

UIOutputLevelMeter::~UIOutputLevelMeter()
{
    if (fFont != nullptr) fFont->Release();
}

void UIOutputLevelMeter::Update(float left, float right)
{
    RaiseMeterValue(fLevels[0], left);
    RaiseMeterValue(fPeaks[0], left);
    RaiseMeterValue(fLevels[1], right);
    RaiseMeterValue(fPeaks[1], right);
}

float UIOutputLevelMeter::Unlit(float amplitude)
{
    return amplitude >= 0.0001f ? 0.666f * std::log10(1.0f / amplitude) : 33.3f;
}

int UIOutputLevelMeter::LitSegments(float amplitude, int n)
{
    const float lit = (1.0f - Unlit(amplitude)) * static_cast<float>(n);
    return std::clamp(static_cast<int>(lit), 1, std::max(n, 1));
}

int UIOutputLevelMeter::PeakSegment(float amplitude, int n)
{
    int index = std::clamp(static_cast<int>(std::lround((1.0f - Unlit(amplitude)) * static_cast<float>(n))),
                           1, std::max(n, 1));
    if (index == n) index = n - 1;
    return index;
}

void UIOutputLevelMeter::UpdateLayout()
{
    UIElement::UpdateLayout();
    if (fFont != nullptr && fFont->Size() == kLaidOutFontSize) return;
    PFontManager* fonts = PFontManager::Get();
    if (fFont != nullptr) fFont->Release();
    fFont = fonts->GetFont("system", 0, kLaidOutFontSize, 0);
}

void UIOutputLevelMeter::CalculateLimits()
{
    fPreferredWidth = UIScale(fWidthUnits);
    fPreferredHeight = UIScale(3);
    // Limits the owner left open get the meter's own.
    if (fHardMinWidth == 1) fMinWidth = 64;
    if (fHardMaxWidth == 64000) fMaxWidth = 1024;
    if (fHardMinHeight == 1) fMinHeight = 10;
    if (fHardMaxHeight == 64000) fMaxHeight = 32;
    ApplyLimitsAndRules();
}

void UIOutputLevelMeter::DrawBar(PDrawSurface* surface, float left, float top, int n, float height,
                                 float level, float peak)
{
    surface->FillRect(PRect(left, top, left + static_cast<float>(n) * 4 + 1, top + height), pixel_mode::Copy,
                      kBackground);
    const int lit = LitSegments(level, n);
    for (int i = 0; i < lit; ++i)
    {
        const float x = left + 1 + static_cast<float>(i) * 4;
        surface->FillRect(PRect(x, top, x + 3, top + height), pixel_mode::Copy, kLit);
    }
    const float x = left + 1 + static_cast<float>(PeakSegment(peak, n)) * 4;
    surface->FillRect(PRect(x, top, x + 3, top + height), pixel_mode::Blend, kPeak);
}

void UIOutputLevelMeter::DrawLabel(PDrawSurface* surface, const char* text, float x, float y)
{
    if (fFont == nullptr) return;
    PFontManager* fonts = PFontManager::Get();
    PAutoLock lock(fonts->Lock());
    int32_t width = 0;
    int32_t height = 0;
    const auto length = static_cast<int32_t>(std::strlen(text));
    fonts->MeasureText(text, length, fFont, &width, &height);
    fonts->DrawText(text, length, fFont, width, height, ResolveColorToken(kTextToken), surface,
                    static_cast<int32_t>(x), static_cast<int32_t>(y));
}

void UIOutputLevelMeter::Draw(PDrawSurface* surface)
{
    const PRect bounds = fFrame;
    const float left = std::floor(bounds.left + UIScale(1.3));
    const float bottom = bounds.bottom - UIScale(1.1);
    const int w = static_cast<int>(bounds.right - left);
    const int h = static_cast<int>(bottom - bounds.top);
    const int n = std::max((w - 1) / 4, 1);
    const float bar = static_cast<float>(std::max((h - 3) / 2, 1));
    const float width = static_cast<float>(n) * 4 + 1;
    float y = bounds.top;

    surface->FillRect(PRect(left, y, left + width, y + 1), pixel_mode::Copy, kBackground);
    ++y;
    DrawBar(surface, left, y, n, bar, Level(0), Peak(0));
    const float leftBar = y;
    y += bar;
    surface->FillRect(PRect(left, y, left + width, y + 1), pixel_mode::Copy, kBackground);
    ++y;
    DrawBar(surface, left, y, n, bar, Level(1), Peak(1));
    const float rightBar = y;
    y += bar;
    surface->FillRect(PRect(left, y, left + width, y + 1), pixel_mode::Copy, kBackground);

    for (auto& level : fLevels)
        ScaleMeterValue(level, kLevelFall);
    for (auto& peak : fPeaks)
        ScaleMeterValue(peak, kPeakFall);

    surface->FrameRect(PRect(left - 1, bounds.top - 1, left + width + 1, y + 2), pixel_mode::Copy,
                       ResolveColorToken(kOutlineToken));

    const float labelHeight = static_cast<float>(fLabelHeight);
    DrawLabel(surface, "L", bounds.left, leftBar + (bar - labelHeight) / 2);
    DrawLabel(surface, "R", bounds.left, rightBar + (bar - labelHeight) / 2);
    const float below = y + 1;
    DrawLabel(surface, "dB", bounds.left, below);
    const float free = static_cast<float>(w - fLabelWidth);
    for (const scale_label& label : kScale)
        DrawLabel(surface, label.text, left + free * label.fraction, below);
}
