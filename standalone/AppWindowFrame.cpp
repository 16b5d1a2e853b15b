#include "standalone/AppWindowFrame.h"

namespace
{
constexpr float kBottomMargin = 100;
constexpr float kTopWhenTooTall = 50;
constexpr float kSafeOrigin = 10;
constexpr uint8_t kDefaultRenderDriver = 0;
constexpr uint8_t kAlternativeRenderDriver = 3;
} // namespace

PRect ClampAppWindowFrame(PRect frame, PPoint screen)
{
    if (frame.right > screen.x)
    {
        frame.left = 0;
        frame.right = screen.x;
    }
    if (frame.bottom > screen.y - kBottomMargin)
    {
        frame.top = kTopWhenTooTall;
        frame.bottom = screen.y - kBottomMargin;
    }
    if (frame.left < 0 || frame.top < 0)
    {
        const float width = frame.Width();
        const float height = frame.Height();
        frame = PRect(kSafeOrigin, kSafeOrigin, kSafeOrigin + width, kSafeOrigin + height);
    }
    return frame;
}

uint8_t ChooseRenderDriver(std::optional<int8_t> setting, bool capsLock)
{
    if (!setting.has_value() || capsLock) return kDefaultRenderDriver;
    return *setting != 0 ? kAlternativeRenderDriver : kDefaultRenderDriver;
}
