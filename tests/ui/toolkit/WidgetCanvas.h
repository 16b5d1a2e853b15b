#pragma once

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <vector>

// Widgets drawn as the window draws them (the clip narrowed to the element's frame) onto a small canvas in
// the colours of "Dark V5", the theme every widget golden is drawn in.
class DarkV5Widgets : public ::testing::Test
{
protected:
    void SetUp() override { manager = UIColorManager::Acquire(nullptr); }
    void TearDown() override { UIColorManager::Release(nullptr); }

    uint32_t Colour(uint32_t token) const { return manager->GetColor(token); }

    // A canvas in the window background colour (or the colour given).
    PDrawSurface Canvas(int width, int height) const { return Canvas(width, height, Colour(0xF00000)); }
    static PDrawSurface Canvas(int width, int height, uint32_t ground)
    {
        PDrawSurface surface;
        surface.InitFromRect(PRect{0, 0, float(width), float(height)});
        surface.FillRect(surface.Bounds(), pixel_mode::Copy, ground);
        return surface;
    }

    static void DrawElement(PDrawSurface* surface, UIElement* element)
    {
        const PRect saved = surface->Clip();
        surface->SetClip(element->GetFrame() & saved);
        element->Draw(surface);
        surface->SetClip(saved);
    }

    static std::vector<uint32_t> PixelsOf(const PDrawSurface& s)
    {
        return {s.Pixels(), s.Pixels() + size_t(s.Width()) * size_t(s.Height())};
    }

    UIColorManager* manager = nullptr;
};
