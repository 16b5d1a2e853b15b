#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/window/UIKitWindow.h"

#include <benchmark/benchmark.h>

// A full-HD window (1920 x 1080) holding a tree of about 2,000 elements: panels with a background, rows of
// button-sized boxes and captioned controls. One pass is a full relayout of the root and a redraw of the
// whole window; the goal is under 8 ms, half of a 60 Hz frame.

namespace
{

constexpr float kWidth = 1920;
constexpr float kHeight = 1080;

// A box that paints its frame: the stand-in for buttons and backgrounds.
class Panel : public UIElement
{
public:
    Panel(uint32_t colour, float minW, float minH, float weight)
        : UIElement(PRect(0, 0, minW, minH), nullptr, UI_WILL_DRAW, minW, 64000, minH, 64000, weight, 0),
          fColour(colour)
    {
    }
    void Draw(PDrawSurface* surface) override
    {
        surface->FillRect(fFrame, pixel_mode::Copy, fColour);
        surface->FrameRect(fFrame, pixel_mode::Blend, 0x40000000);
    }

private:
    uint32_t fColour;
};

// A group that paints a background behind its children.
class BackgroundGroup : public UIElement
{
public:
    BackgroundGroup(int32_t kind, uint32_t colour) : UIElement(kind, nullptr, 0, 0), fColour(colour)
    {
        fFlags |= UI_WILL_DRAW;
    }
    void Draw(PDrawSurface* surface) override { surface->FillRect(fFrame, pixel_mode::Copy, fColour); }

private:
    uint32_t fColour;
};

struct Scene
{
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    int elements = 0;

    Scene()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        window = new UIKitWindow(&platform, PRect(0, 0, kWidth, kHeight), "bench", "Bench");
        auto* root = new BackgroundGroup(HORIZONTAL, 0xFF202830);
        root->SetMargins(4, 4, 4, 4);
        ++elements;
        for (int column = 0; column < 5; ++column)
        {
            auto* columnGroup = new UIElement(VERTICAL, nullptr, 1, 0);
            root->AddChild(columnGroup, -1);
            ++elements;
            for (int p = 0; p < 5; ++p)
            {
                auto* panel = new BackgroundGroup(VERTICAL, 0xFF303A44);
                panel->SetMargins(3, 3, 3, 3);
                panel->SetSpacing(2);
                columnGroup->AddChild(panel, -1);
                ++elements;
                for (int r = 0; r < 8; ++r)
                {
                    auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
                    row->SetSpacing(2);
                    panel->AddChild(row, -1);
                    ++elements;
                    auto* field = new Panel(0xFF505A64, 30, 18, 1);
                    auto* label = new UILabelGroup("Value", 0, field);
                    row->AddChild(label, -1);
                    elements += 2;
                    for (int b = 0; b < 8; ++b)
                    {
                        row->AddChild(new Panel(0xFF4080C0 + static_cast<uint32_t>(b * 8), 18, 18,
                                                b % 2 == 0 ? NO_RESIZE : 0),
                                      -1);
                        ++elements;
                    }
                }
            }
        }
        window->SetRootElement(root, nullptr, true, false);
        window->RequestLayout(nullptr, 0, 0);
        window->RecalculateLayout2(true);
    }
    ~Scene() { window->Quit(); }

    void Layout()
    {
        window->RequestLayout(nullptr, 0, 0);
        window->RecalculateLayout2(true);
    }
    void Draw()
    {
        window->RedrawAll();
        window->DrawInto(window->GetBounds());
    }
};

void UITreeLayoutAndFullDraw(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.Layout();
        scene.Draw();
    }
    state.counters["elements"] = scene.elements;
}
BENCHMARK(UITreeLayoutAndFullDraw)->Unit(benchmark::kMillisecond);

void UITreeLayoutOnly(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        scene.Layout();
}
BENCHMARK(UITreeLayoutOnly)->Unit(benchmark::kMillisecond);

void UITreeFullDrawOnly(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        scene.Draw();
}
BENCHMARK(UITreeFullDrawOnly)->Unit(benchmark::kMillisecond);

} // namespace
