#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/curves/MIDICCCurve.h"
#include "ui/toolkit/UIColorManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
constexpr int kCurvePoints = 10000;
constexpr float kLaneWidth = 1920;
constexpr float kLaneHeight = 120;

// A controller lane 1920 pixels wide under a piano roll showing the whole curve: 10,000 points, one every
// 16 ticks, at 64 pixels per quarter note the view holds 30 quarters, so the drawn columns look points up
// across the whole curve's range as the view scrolls along it.
struct WideLane
{
    std::unique_ptr<PhraseEditorElement2> roll;
    std::unique_ptr<UIMIDICCEditor> lane;
    MIDICCCurve curve{7};
    PDrawSurface surface;

    explicit WideLane(uint8_t density)
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        curve.SetDensity(density);
        for (int i = 0; i < kCurvePoints; ++i)
            curve.AddPoint(i * 16, 0.5f + 0.4f * std::sin(static_cast<float>(i) * 0.05f));
        roll = std::make_unique<PhraseEditorElement2>(nullptr, 0, EM_DISPLAY);
        roll->SetFrame(PRect(0, 0, kLaneWidth, 10));
        roll->SetTickRange(0, kCurvePoints * 16);
        roll->ZoomToFitWidth(kLaneWidth);
        lane = std::make_unique<UIMIDICCEditor>(false);
        lane->SetAxisWidth(0);
        lane->SetFrame(PRect(0, 0, kLaneWidth, kLaneHeight));
        lane->SetParent(roll.get());
        lane->SetCurve(&curve);
        lane->curveEditor->SetFrame(PRect(0, 0, kLaneWidth, kLaneHeight));
        surface.InitFromRect(PRect(0, 0, kLaneWidth, kLaneHeight));
    }
};
} // namespace

// Drawing the lane: target under 2 ms.
static void BM_CurveLaneDraw10000Points(benchmark::State& state)
{
    WideLane lane(16);
    for (auto _ : state)
    {
        lane.lane->curveEditor->Draw(&lane.surface);
        benchmark::DoNotOptimize(lane.surface.PixelAt(960, 60));
    }
}
BENCHMARK(BM_CurveLaneDraw10000Points)->Unit(benchmark::kMillisecond);

// The edit of one pencil drag step over events (freehand set, then freehand insert on the grid) between two
// mouse positions 12 pixels apart: target under 1 ms. The redraw it asks for is the benchmark above.
static void BM_PencilDragStep(benchmark::State& state)
{
    WideLane lane(128);
    MIDICCCurve& curve = lane.curve;
    UICurveEditor* editor = lane.lane->curveEditor;
    const int32_t from = editor->PianoRoll()->TickAtX(900, 1);
    const int32_t to = editor->PianoRoll()->TickAtX(912, 1);
    bool up = false;
    for (auto _ : state)
    {
        up = !up;
        curve.SetValuesAlongLine(from, up ? 0.2f : 0.8f, to, up ? 0.9f : 0.1f);
        curve.DrawLineEvents(from, up ? 0.3f : 0.7f, to, up ? 0.6f : 0.4f, 16);
        benchmark::DoNotOptimize(curve.CountPoints());
    }
}
BENCHMARK(BM_PencilDragStep)->Unit(benchmark::kMicrosecond);
