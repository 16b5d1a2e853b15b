#pragma once

#include "framework/PDrawSurface.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The sliders read Shift and Ctrl from the platform's keyboard state: a headless platform stands in for the
// test's time with the modifiers the test holds down.
class HeldModifiers
{
public:
    HeldModifiers() : fPrevious(Platform::Current()) { Platform::SetCurrent(&fPlatform); }
    ~HeldModifiers() { Platform::SetCurrent(fPrevious); }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;
    void Hold(uint32_t mask) { fPlatform.SetModifiers(mask); }

private:
    HeadlessPlatform fPlatform;
    Platform* fPrevious;
};

// Slider tests: a scripted window, the "Dark V5" colours and the held modifiers.
class SliderTest : public ::testing::Test
{
protected:
    SliderTest() : theme("Dark V5") {}

    // The button stays down through the drag points; a drag ends with the release.
    void DragThrough(std::vector<PPoint> points)
    {
        window.trackPoints = std::move(points);
        window.mouseButtons = 1;
    }

    ThemeScope theme;
    HeldModifiers keys;
    TestWindow window;
};

// A canvas in the theme's window background with a one-unit margin around a control of the size given.
inline PDrawSurface SliderCanvas(int width, int height)
{
    return WindowCanvas(width, height);
}
