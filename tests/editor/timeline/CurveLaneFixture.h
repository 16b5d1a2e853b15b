#pragma once

// A controller lane as the phrase editor page builds it, without a window: a piano roll of 64 pixels per
// quarter note from x 0 (so tick t is at x t / 4), its lane editor and the curve editor over the given frame.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PFontManager.h"
#include "model/curves/MIDICCCurve.h"
#include "ui/toolkit/UIColorManager.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CurveLane
{
    std::unique_ptr<PhraseEditorElement2> roll;
    std::unique_ptr<UIMIDICCEditor> lane;
    UICurveEditor* editor = nullptr;

    // axis: the width of the value axis left of the curve, which the curve and the piano roll start after.
    explicit CurveLane(const PRect& frame, int32_t endTick = 1024, float axis = 0)
    {
        roll = std::make_unique<PhraseEditorElement2>(nullptr, 0, EM_DISPLAY);
        roll->SetFrame(PRect(frame.left + axis, 0, frame.right, 10));
        roll->SetTickRange(0, endTick);
        roll->SetHorizontalZoom(64);
        roll->SetSnap(64);
        roll->SetGrid(256);
        lane = std::make_unique<UIMIDICCEditor>(false);
        lane->SetAxisWidth(axis);
        lane->SetFrame(frame);
        lane->SetParent(roll.get());
        editor = lane->curveEditor;
        editor->SetFrame(PRect(frame.left + axis, frame.top, frame.right, frame.bottom));
    }
};

// (tick, value) pairs of a curve, rounded to 1/1000 so that tables stay readable.
inline std::vector<std::pair<int32_t, int>> PointsOf(const MIDICCCurve& curve)
{
    std::vector<std::pair<int32_t, int>> points;
    for (const MIDICCPoint& point : curve.Points())
        points.emplace_back(point.tick, static_cast<int>(point.value * 1000 + 0.5f));
    return points;
}
