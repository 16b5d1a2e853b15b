/*
 * Runs a rubber-band drag in one blocking loop and draws the band and the paint tools' stroke.
 * Track polls the mouse, keeps the corners in start and current, and hands them to the callback as
 * Begin, Updates and End. Between polls it sleeps and pumps the window's messages, so painting can
 * reach Draw, which reads the same two corners. A negative start.x means idle.
 */
#include "editor/timeline/UIRubberBox.h"

#include "editor/timeline/CurveEditorTheme.h"
#include "framework/PDrawSurface.h"
#include "framework/PLock.h"
#include "framework/PTimer.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
// The band never gets smaller than the minimum in one direction: a coordinate within it of the start is
// pushed out to it, on the side it lies.
float HeldOff(float m, float start)
{
    // With start 100, a mouse at 103 gives 108, one at 97 gives 92, and one at 100 itself counts
    // as the right side and gives 108.
    if (m >= start && m < start + UIRubberBox::kMinimumSize) return start + UIRubberBox::kMinimumSize;
    if (m < start && m > start - UIRubberBox::kMinimumSize) return start - UIRubberBox::kMinimumSize;
    return m;
}

void PollSleep(UIWindowBase* window)
{
    if (PTimerClock* clock = window->LoopClock()) clock->Sleep(UIRubberBox::kPollMicros);
    window->PumpPendingWindowMessages();
}
} // namespace

void UIRubberBox::Redraw(bool elementOnly) const
{
    if (window == nullptr) return;
    PRect rect = elementOnly && element != nullptr ? element->GetFrame() : bounds;
    window->Invalidate(rect, true);
}

bool UIRubberBox::Track(const PPoint* pressed, const PRect* area, UIWindowBase* trackWindow, UIElement* owner,
                        Callback callback)
{
    if (pressed == nullptr || area == nullptr || !callback) return false;
    bounds = *area;
    element = owner;
    window = trackWindow != nullptr
                 ? trackWindow
                 : (owner != nullptr ? dynamic_cast<UIWindowBase*>(owner->Window()) : nullptr);
    if (window == nullptr) return false;

    PPoint mouse;
    uint32_t buttons = 0;
    window->GetMouse(&mouse, &buttons);
    while (true)
    {
        if (buttons == 0) return false;
        // Only a horizontal move starts the band, so a click or a purely vertical drag that ends
        // in a release returns false without a callback.
        if (mouse.x != pressed->x) break;
        PollSleep(window);
        window->GetMouse(&mouse, &buttons);
    }

    start = PPoint(pressed->x - bounds.left, pressed->y);
    current = PPoint(start.x + kMinimumSize, start.y + kMinimumSize);
    Redraw(false);
    changed = false;
    callback(this, Begin, start.x, start.y, current.x, current.y);
    Redraw(true);

    const PPoint begun = start;
    // This impossible position makes the first pass of the loop send an Update even if the mouse
    // has not moved since Begin.
    PPoint previous(-1e9f, -1e9f);
    while (buttons != 0 && window->IsValid())
    {
        const PPoint m(mouse.x - bounds.left, mouse.y);
        if (m != previous)
        {
            previous = m;
            {
                PAutoLock lock(window->GetWindowLock());
                current = PPoint(HeldOff(m.x, start.x), HeldOff(m.y, start.y));
                changed = false;
                callback(this, Update, start.x, start.y, current.x, current.y);
                // A start corner moved by the callback holds only if it also sets changed;
                // otherwise the corner goes back to where the drag began.
                if (!changed) start = begun;
            }
            Redraw(true);
        }
        PollSleep(window);
        window->GetMouse(&mouse, &buttons);
    }
    callback(this, End, start.x, start.y, current.x, current.y);
    // Marks the box idle before the last redraw, so Draw leaves the band out and the whole bounds
    // are repainted without it.
    start.x = -1;
    current.x = -1;
    Redraw(false);
    return true;
}

void UIRubberBox::Draw(PDrawSurface* surface) const
{
    if (surface == nullptr || start.x < 0) return;
    const PRect saved = surface->Clip();
    surface->SetClip(PRect(std::max(saved.left, bounds.left), std::max(saved.top, bounds.top),
                           std::min(saved.right, bounds.right), std::min(saved.bottom, bounds.bottom)));
    const PRect band(std::min(start.x, current.x) + bounds.left, std::min(start.y, current.y),
                     std::max(start.x, current.x) + bounds.left, std::max(start.y, current.y));
    surface->FillRect(band, 1, curve_theme::Resolve(colour));
    surface->SetClip(saved);
}

int StrokePath::AddPoint(float x, float y)
{
    points.emplace_back(x, y);
    return static_cast<int>(points.size());
}

void StrokePath::Draw(PDrawSurface* surface) const
{
    if (!visible || surface == nullptr) return;
    // Segments join each point to the one before it, so a path of no points or one draws nothing.
    for (size_t i = 1; i < points.size(); ++i)
    {
        const PPoint& a = points[i - 1];
        const PPoint& b = points[i];
        if (width < 2)
            surface->DrawLine(surface->Clip(), a, b, 0, colour);
        else
            surface->DrawThickLineAA(a.x, a.y, b.x, b.y, colour, static_cast<int32_t>(width));
    }
}
