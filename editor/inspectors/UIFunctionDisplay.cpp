#include "editor/inspectors/UIFunctionDisplay.h"

#include "framework/PDrawSurface.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kFunctionBackground = 0xFFDDDDDD;
constexpr uint32_t kFunctionBar = 0xFF6688AA;
constexpr uint32_t kFunctionBarEdge = 0x6688AA;
constexpr uint32_t kFunctionBeatAbove = 0xFF888888;
constexpr uint32_t kFunctionBeatBelow = 0xFF88AACC;
constexpr int32_t kTicksPerQuarter = 256;
} // namespace

UIFunctionDisplay::UIFunctionDisplay(PhraseController* controller, int32_t parameter)
    : UIElement(PRect(0, 0, kWidth, kHeight), "fn", UI_WILL_DRAW, kWidth, kWidth, kHeight, kHeight, NO_RESIZE,
                0),
      fController(controller), fParameter(parameter)
{
    SetName("function");
    CalculateLimits();
}

UIFunctionDisplay::~UIFunctionDisplay() = default;

void UIFunctionDisplay::CalculateLimits()
{
    UIElement::CalculateLimits();
}

void UIFunctionDisplay::Draw(PDrawSurface* surface)
{
    if (surface == nullptr) return;
    const PRect frame = GetFrame();
    const float width = frame.right - frame.left;
    const float height = frame.bottom - frame.top;
    surface->FillRect(frame, pixel_mode::Copy, kFunctionBackground);
    // Narrower than one column there is nothing to show.
    if (width < 1) return;
    const PhraseParameter* shown = nullptr;
    const bool inside =
        fController != nullptr && fParameter >= 0 && fParameter < fController->CountParameters();
    if (fController != nullptr && fController->CountParameters() > 0)
        shown = fController->ParameterAt(std::clamp(fParameter, 0, fController->CountParameters() - 1));
    const float beats = shown != nullptr ? std::min(shown->range2_lo, shown->range2_hi) : 0.0f;
    const float step = beats / width;
    float m = 0;
    for (int32_t x = 0; static_cast<float>(x) < width; ++x, m += step)
    {
        float value = 0;
        if (inside)
        {
            const PhraseParameter& parameter = fController->parameters[static_cast<size_t>(fParameter)];
            value = (parameter.flags & PhraseParameter::kSingleValue) != 0
                        ? parameter.value
                        : parameter.curve.GetValueAt(static_cast<int32_t>(m * kTicksPerQuarter));
        }
        const float t = value * height;
        const float h = std::floor(t);
        const float left = frame.left + static_cast<float>(x);
        surface->FillRect(PRect(left, frame.bottom - h, left + 1, frame.bottom), pixel_mode::Copy,
                          kFunctionBar);
        const auto alpha = static_cast<uint32_t>(std::clamp((t - h) * 255.0f, 0.0f, 255.0f));
        surface->FillRect(PRect(left, frame.bottom - h - 1, left + 1, frame.bottom - h), pixel_mode::Blend,
                          (alpha << 24) | kFunctionBarEdge);
        if (std::floor(m) > std::floor(m - step))
        {
            surface->FillRect(PRect(left, frame.top, left + 1, frame.bottom - h - 1), pixel_mode::Copy,
                              kFunctionBeatAbove);
            surface->FillRect(PRect(left, frame.bottom - h - 1, left + 1, frame.bottom), pixel_mode::Copy,
                              kFunctionBeatBelow);
        }
    }
}
