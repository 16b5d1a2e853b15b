/*
 * Shows a bar's beats as handles that can be dragged off the grid, and reports the changed timing
 * to its owner. Positions are ticks, 256 to a quarter; Scale and XOf turn them into pixels, and
 * drawing, hit testing and dragging share that conversion. Each beat has its own row, counted from
 * the bottom, with the row height set by CalculateLimits. Drags, resets and loaded presets write
 * to the one public timing value, between a begin and an end report. The preset button opens a
 * menu that loads into or saves from that same value.
 */
#include "editor/recaster/UITimingEditor.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "library/GenericPresetDB.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIIcons.h"
#include "ui/widgets/GenericPresetPanel.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kTimingEditorCtrl = 0x2;
constexpr int kTimingEditorPrimary = 1;

// The alpha bits are forced on, so colours are opaque whatever the token resolves to.
uint32_t TimingEditorColour(uint32_t token)
{
    return ResolveColorToken(token) | 0xFF000000;
}

void TimingEditorText(PDrawSurface* surface, const char* text, float x, float top, uint32_t colour)
{
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetSystemFont();
    if (font == nullptr || text == nullptr) return;
    // Measuring and drawing happen under one hold of the font lock.
    PAutoLock lock(fonts->Lock());
    int32_t width = 0;
    int32_t height = 0;
    const auto length = static_cast<int32_t>(std::strlen(text));
    fonts->MeasureText(text, length, font, &width, &height);
    fonts->DrawText(text, length, font, width, height, colour, surface, static_cast<int32_t>(x),
                    static_cast<int32_t>(top));
}

void TimingEditorMeasure(const char* text, int32_t* width, int32_t* height)
{
    PFontManager* fonts = PFontManager::Get();
    *width = 0;
    *height = 0;
    // In the system font (a null font), whose reference the call gives back.
    fonts->StringWidth(text, width, height, nullptr);
}

// A quarter lasts 60000 / tempo ms and has 256 ticks, which reduces to this fraction: at tempo
// 120, 256 ticks are 500 ms. The tempo must not be zero; callers test for above 0 first.
double TimingEditorMillis(int32_t ticks, float tempo)
{
    return ticks * 1875.0 / (tempo * 8.0);
}
} // namespace

UITimingEditor::UITimingEditor() : UIElement(0u, "timingeditor", 0, 0)
{
    AddFlags(UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_SHOW_HELP_TEXT |
             UI_WILL_DRAW);
}

UITimingEditor::~UITimingEditor() = default;

// A whole note has 1024 ticks, so a beat in 6/8 is 128. A denominator outside the list, or a
// numerator outside 1 to 16, falls back to a quarter's 256.
int32_t UITimingEditor::TicksPerBeat() const
{
    const int n = timing.Numerator();
    switch (timing.Denominator())
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
        if (n >= 1 && n <= 16) return 1024 / timing.Denominator();
        break;
    default:
        break;
    }
    return 256;
}

// Pixels per quarter note, whatever the beat unit: f is the number of quarters in a beat. A 6/8
// bar has 6 * 0.5 = 3 quarters, so a width of 600 gives 200. The numerator counts as at least 1 to
// keep the divisor above zero.
float UITimingEditor::Scale() const
{
    float f = 1.0f;
    switch (timing.Denominator())
    {
    case 1:
        f = 4.0f;
        break;
    case 2:
        f = 2.0f;
        break;
    case 8:
        f = 0.5f;
        break;
    case 16:
        f = 0.25f;
        break;
    default:
        break;
    }
    const int n = std::max<int>(timing.Numerator(), 1);
    return fFrame.Width() / (static_cast<float>(n) * f);
}

float UITimingEditor::XOf(int32_t position) const
{
    // Rounded to whole pixels from the left edge: at 200 pixels per quarter, position 384 lies 300
    // to the right.
    return fFrame.left + std::floor(static_cast<float>(position) / 256.0f * Scale() + 0.5f);
}

float UITimingEditor::HalfWidth() const
{
    // Half the row height without one pixel, rounded: a row of 12 gives 6. Draw also uses it as
    // the number of lines in each half of a handle.
    return std::floor((fRowHeight - 1) * 0.5f + 0.5f);
}

PRect UITimingEditor::PresetButtonRect() const
{
    return PRect(fFrame.right - presetButtonSize, fFrame.bottom - presetButtonSize, fFrame.right,
                 fFrame.bottom);
}

PPoint UITimingEditor::HandleCentre(int32_t beat) const
{
    const int n = timing.Numerator();
    const float row = static_cast<float>(n - beat - 1);
    return PPoint(XOf(timing.positions[std::clamp(beat, 0, 16)]), fFrame.top + (row + 0.5f) * fRowHeight);
}

// The first beat has no handle, so the search starts at 1. A handle is hit only within its own
// row, so beats close together in time can still be told apart. The half-open ranges keep a point
// on the border of two rows from matching both.
int32_t UITimingEditor::BeatAt(PPoint point) const
{
    const int n = timing.Numerator();
    if (n <= 1) return -1;
    const float h = HalfWidth();
    for (int i = 1; i < n; ++i)
    {
        const float x = XOf(timing.positions[i]);
        const float top = fFrame.top + static_cast<float>(n - i - 1) * fRowHeight;
        if (point.x >= x - h && point.x < x + h && point.y >= top && point.y < top + fRowHeight) return i;
    }
    return -1;
}

// In 4/4 at tempo 120, beat 3 at position 780 is 12 ticks past 768 and reads "+12/1024 (+23 ms)".
// Draw takes an empty text as a beat that needs no label.
std::string UITimingEditor::DeviationLabel(int32_t beat) const
{
    if (beat < 0 || beat > 16) return {};
    const int32_t deviation = timing.positions[beat] - beat * TicksPerBeat();
    if (deviation == 0) return {};
    std::string text = PString::Format("%+d/1024", deviation).String();
    if (tempo > 0) text += PString::Format(" (%+.0f ms)", TimingEditorMillis(deviation, tempo)).String();
    return text;
}

void UITimingEditor::CalculateLimits()
{
    const int n = std::max<int>(timing.Numerator(), 1);
    fRowHeight = std::floor(PFontManager::ScaleSize(8.0f) / static_cast<float>(n));
    // The clamp can make the total differ from the height divided above: bars with many beats grow
    // taller instead of getting thinner rows. Drawing and hit testing read this row height, so a
    // changed numerator needs the limits calculated again.
    fRowHeight = std::clamp(fRowHeight, PFontManager::ScaleSize(1.0f), PFontManager::ScaleSize(1.6f));
    const float height = static_cast<float>(n) * fRowHeight;
    SetSizeLimits(64, 64000, height, height, 1, 0);
    fPreferredWidth = 800;
    fPreferredHeight = height;
}

// Painted from back to front: grid and beat numbers, lines of moved beats, handles with labels,
// and the preset button last so that it stays visible over a handle.
void UITimingEditor::Draw(PDrawSurface* surface)
{
    const int n = timing.Numerator();
    const int32_t tpb = TicksPerBeat();
    surface->FillRect(fFrame, pixel_mode::Copy, TimingEditorColour(backgroundToken));
    const uint32_t grid = TimingEditorColour(gridToken);
    const uint32_t moved = TimingEditorColour(movedToken);
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    TimingEditorMeasure("123", &textWidth, &textHeight);
    for (int j = 0; j < n; ++j)
    {
        // The grid line marks where the beat belongs, even when its handle has been moved away.
        const float x = XOf(j * tpb);
        surface->FillRect(PRect(x, fFrame.top, x + 1, fFrame.bottom), pixel_mode::Copy, grid);
        TimingEditorText(surface, PString::Format("%u/%u", j + 1, timing.Denominator()).String(), x + 3,
                         fFrame.bottom - static_cast<float>(textHeight) - 1, TimingEditorColour(0xFF0000));
    }
    // Closes the bar one pixel inside the frame, since the bar's end itself falls just outside it.
    surface->FillRect(PRect(fFrame.right - 1, fFrame.top, fFrame.right, fFrame.bottom), pixel_mode::Copy,
                      grid);
    for (int j = 0; j < n; ++j)
        if (timing.positions[j] != j * tpb)
        {
            const float x = XOf(timing.positions[j]);
            surface->FillRect(PRect(x, fFrame.top, x + 1, fFrame.bottom), pixel_mode::Copy, moved);
        }
    const float h = HalfWidth();
    for (int i = 1; i < n; ++i)
    {
        const float x = XOf(timing.positions[i]);
        const float top = fFrame.top + static_cast<float>(n - i - 1) * fRowHeight;
        const float bottom = top + fRowHeight;
        // Dragging takes precedence over hovering.
        const uint32_t colour = TimingEditorColour(fDragged == i      ? movedToken
                                                   : fHovered[i] != 0 ? hoveredToken
                                                                      : handleToken);
        // Builds a diamond from one-pixel strips, working from the top and bottom of the row
        // towards its middle and widening by a pixel on each side per step. The column at x is
        // left out, so the beat's line shows through.
        for (int g = 0; g < static_cast<int>(h); ++g)
        {
            const float gf = static_cast<float>(g);
            for (const float y : {top + gf, bottom - 1 - gf})
            {
                surface->FillRect(PRect(x + 1, y, x + 2 + gf, y + 1), pixel_mode::Copy, colour);
                surface->FillRect(PRect(x - 1 - gf, y, x, y + 1), pixel_mode::Copy, colour);
            }
        }
        const std::string label = DeviationLabel(i);
        if (label.empty()) continue;
        int32_t width = 0;
        int32_t height = 0;
        TimingEditorMeasure(label.c_str(), &width, &height);
        const float labelTop = std::floor(top + fRowHeight / 2 - static_cast<float>(height) / 2 + 0.5f);
        const float right = x + h + static_cast<float>(width);
        // The label goes to the left of the handle when it would run past the frame: with x 570,
        // half width 6, text width 60 and right edge 600, it would end at 636, so it starts at
        // 502.
        const float labelX = fFrame.right < right ? x - h - static_cast<float>(width) - 2 : x + h + 2;
        TimingEditorText(surface, label.c_str(), labelX, labelTop, moved);
    }
    if (presets != nullptr)
    {
        const PRect square = PresetButtonRect();
        const uint32_t token = fPresetPressed ? 0xF10000 : fPresetHovered ? 0xA30000 : 0xA00000;
        const auto size = static_cast<int>(presetButtonSize);
        const PDrawSurface* icon = GetIconBitmap(FourCC("hear"), token, size, size);
        if (icon != nullptr && icon->HasPixels()) surface->DrawBitmap(icon, square, pixel_mode::Blend);
    }
}

void UITimingEditor::ClearHover()
{
    fHovered.fill(0);
}

void UITimingEditor::MouseMoved(PPoint point, UITransitMode mode, PMessage*)
{
    if (mode == UI_TRANSIT_EXITED || !fFrame.Contains(point))
    {
        // Worked out before the flags are cleared, so leaving the editor repaints only if
        // something was lit.
        const bool any = std::any_of(fHovered.begin(), fHovered.end(), [](uint8_t v) { return v != 0; }) ||
                         fPresetHovered || fPresetPressed;
        ClearHover();
        fPresetHovered = false;
        fPresetPressed = false;
        if (any) Invalidate();
        return;
    }
    const int32_t beat = BeatAt(point);
    if (beat >= 0)
    {
        // Moving within the handle that is already lit causes no repaint. Clearing first keeps at
        // most one handle lit.
        if (fHovered[static_cast<size_t>(beat)] == 0)
        {
            ClearHover();
            fHovered[static_cast<size_t>(beat)] = 1;
            Invalidate();
        }
    }
    else if (std::any_of(fHovered.begin(), fHovered.end(), [](uint8_t v) { return v != 0; }))
    {
        ClearHover();
        Invalidate();
    }
    if (presets != nullptr)
    {
        const bool over = PresetButtonRect().Contains(point);
        if (over != fPresetHovered)
        {
            fPresetHovered = over;
            Invalidate();
        }
    }
}

void UITimingEditor::Report(const std::function<void(const TimingMap&)>& handler) const
{
    // Handlers are optional, and calling an empty std::function would throw.
    if (handler) handler(timing);
}

void UITimingEditor::MouseDown(PPoint point, int buttons, int, int modifiers)
{
    // Tested before the handles, so the button wins where a handle lies under it.
    if (presets != nullptr && PresetButtonRect().Contains(point))
    {
        OpenPresets();
        return;
    }
    const int32_t beat = BeatAt(point);
    if (beat < 0) return;
    // Any button but the primary one, or Ctrl with it, resets the beat: in 4/4, beat 2 at 530
    // returns to 512. This needs no window and sends the full begin, change and end sequence.
    if (buttons != kTimingEditorPrimary || (modifiers & kTimingEditorCtrl) != 0)
    {
        // Back on the grid.
        Report(onBeginChange);
        const int32_t index = std::clamp(beat, 0, 15);
        timing.positions[index] = index * TicksPerBeat();
        // The handle may have jumped from under the pointer; the next mouse move lights whichever
        // one is there.
        fHovered[static_cast<size_t>(index)] = 0;
        Invalidate();
        Report(onChange);
        Report(onEndChange);
        return;
    }
    UIElementWindow* window = Window();
    // Left before the begin report, so the owner never waits for an end that does not come.
    if (window == nullptr) return;
    UICursor::SetTo(CURSOR_SIZE_WE, window);
    fDragged = beat;
    Invalidate();
    Report(onBeginChange);
    // The neighbours do not move during the drag, so their places are taken once. BeatAt never
    // returns 0, so beat - 1 is a valid index.
    const float low = XOf(timing.positions[beat - 1]);
    const float high = XOf(timing.positions[beat + 1]);
    // The distance from the beat to the pointer, kept through the drag so that the handle does not
    // jump to the pointer on the first move.
    const float grab = point.x - XOf(timing.positions[beat]);
    window->TrackMouse(
        [this, beat, low, high, grab](PPoint at)
        {
            // A pointer beyond either neighbour leaves the beat at its last position.
            if (at.x < low || at.x > high) return;
            // Reverses XOf: with the frame at 0, 200 pixels per quarter and a grab of 3, a pointer
            // at 303 gives 384. The cast drops any fraction of a tick.
            timing.positions[beat] = static_cast<int32_t>((at.x - fFrame.left - grab) / Scale() * 256.0f);
            Invalidate();
            Report(onChange);
        },
        false);
    fDragged = -1;
    UICursor::SetTo(CURSOR_ARROW, window);
    // Sent even if the pointer never moved, so an owner can get begin and end with no change
    // between them.
    Report(onEndChange);
    Invalidate();
}

void UITimingEditor::UpdateHelpText(PPoint point)
{
    const int32_t beat = BeatAt(point);
    if (beat >= 0)
    {
        const int32_t deviation = timing.positions[beat] - beat * TicksPerBeat();
        const unsigned denominator = timing.Denominator();
        if (deviation == 0)
        {
            SetHelpText(PString::Format("Position %u/%u: exactly on grid", beat, denominator));
            return;
        }
        // The direction is given by the word, so the tick count is shown without its sign: -12
        // reads as 12 and "earlier".
        const int32_t magnitude = std::abs(deviation);
        const char* word = deviation < 0 ? "earlier" : "later";
        if (tempo > 0)
            SetHelpText(PString::Format("Position %u/%u: %d/1024th (%+.0f ms) %s", beat, denominator,
                                        magnitude, TimingEditorMillis(magnitude, tempo), word));
        else
            SetHelpText(PString::Format("Position %u/%u: %d/1024th %s", beat, denominator, magnitude, word));
        return;
    }
    if (presets != nullptr && PresetButtonRect().Contains(point))
    {
        SetHelpText("Click to save and load timing presets.\n");
        return;
    }
    SetHelpText("Drag the beats to change timing.\nRight-click to reset head position.\n");
}

bool UITimingEditor::LoadPresetData(const PBuffer& data)
{
    // Reading goes into a copy, so data that fails halfway leaves the current timing untouched.
    TimingMap loaded = timing;
    PBuffer reading = data.ReadingView();
    // Read before the change begins: a damaged preset starts no change, so the notes and the current
    // operation stay as they were.
    if (loaded.Unflatten(reading) != 0 || !loaded.IsWellFormed())
    {
        if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
            UIWindowBase::ShowErrorFeedback(window, kPresetLoadFailedText);
        return false;
    }
    Report(onBeginChange);
    timing = loaded;
    Invalidate();
    Report(onChange);
    Report(onEndChange);
    return true;
}

void UITimingEditor::OpenPresets()
{
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window == nullptr || presets == nullptr) return;
    fPresetPressed = true;
    Invalidate();
    UIElement* panel = BuildPresetMenu(
        *presets, "", "Saved timing phrases",
        [this](const char* group, const char* name)
        {
            // The preset is looked up when it is picked; one that is no longer found reports
            // failure and changes nothing.
            const GenericPreset* preset = presets->FindPreset(group != nullptr ? group : "", name);
            if (preset == nullptr) return false;
            UIElementWindow* owner = Window();
            // The lock spans the whole load, so the owner's change handlers run under it too. It
            // is given back only if it was obtained.
            const bool locked = owner != nullptr && owner->LockWindow();
            const bool loaded = LoadPresetData(preset->data);
            if (locked) owner->UnlockWindow();
            return loaded;
        },
        [this](const char*, PBuffer* data) { timing.Flatten(*data); });
    // The button looks pressed while its layer is open.
    panel->SetDetachedHook(
        [this](UIElement*)
        {
            fPresetPressed = false;
            Invalidate();
        });
    window->OpenStandardModalLayer(PresetButtonRect(), 1, panel, nullptr, 0, 0, {});
}
