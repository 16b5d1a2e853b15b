#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"

#include <cstdint>
#include <functional>
#include <vector>

class PDrawSurface;
class UIElement;
class UIWindowBase;

// A rectangle that follows the mouse while a button is held and reports every change to a callback: the
// curve editor's rubber-band selection. Horizontal coordinates are kept relative to the bounds' left edge,
// vertical ones absolute; the band is never smaller than 8 pixels either way.
class UIRubberBox
{
public:
    enum RBCommand : uint8_t
    {
        Begin = 0,
        Update = 1,
        End = 2
    };
    using Callback = std::function<void(UIRubberBox*, RBCommand, float, float, float, float)>;

    static constexpr float kMinimumSize = 8;
    static constexpr int64_t kPollMicros = 4000;

    // Runs the whole drag from the press at start: true when a band was shown, false when the buttons were
    // released before the mouse moved sideways (the callback is then never called).
    bool Track(const PPoint* start, const PRect* bounds, UIWindowBase* window, UIElement* element,
               Callback callback);
    void Draw(PDrawSurface* surface) const;
    bool IsIdle() const { return start.x < 0; }

    UIWindowBase* window = nullptr;
    UIElement* element = nullptr;
    PRect bounds{0, 0, 0, 0};
    uint32_t colour = 0x290000;
    // Set by the callback when it has placed the corners itself.
    bool changed = false;
    PPoint start{-1, 0};
    PPoint current{-1, 0};

private:
    void Redraw(bool elementOnly) const;
};

// The polyline the paint tools grow while they drag, drawn on top of the curve editor.
class StrokePath
{
public:
    int AddPoint(float x, float y);
    void Clear() { points.clear(); }
    void Draw(PDrawSurface* surface) const;

    bool visible = false;
    float width = 1.0f;
    uint32_t colour = 0xFFFF9600;
    std::vector<PPoint> points;
};
