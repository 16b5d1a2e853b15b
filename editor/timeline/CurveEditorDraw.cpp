#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/CurveEditorTheme.h"
#include "editor/timeline/UICurveEditor.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PixelBlend.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kCentreLineColour = 0x40FFFFFF;
constexpr uint32_t kRegionShade = 0x18FFFFFF;

// Narrows the surface's clip for the life of the object.
class ClipScope
{
public:
    ClipScope(PDrawSurface* surface, const PRect& area) : fSurface(surface), fSaved(surface->Clip())
    {
        surface->SetClip(PRect(std::max(fSaved.left, area.left), std::max(fSaved.top, area.top),
                               std::min(fSaved.right, area.right), std::min(fSaved.bottom, area.bottom)));
    }
    ~ClipScope() { fSurface->SetClip(fSaved); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    PDrawSurface* fSurface;
    PRect fSaved;
};

// The curve's own value at a tick relative to its offset; false before the first and after the last point.
bool CurveValueAt(const MIDICCCurve& curve, int32_t tick, float* value)
{
    bool between = false;
    const int index = curve.FindIndex(tick, &between);
    if (index < 0) return false;
    *value = between ? curve.Interpolate(index, tick) : curve.PointAt(index).value;
    return true;
}

// One column of the shading under the curve: the same pixels and values as FillRect, without a call per
// row (a lane fills one such column per pixel of its width).
void ShadeCurveColumn(PDrawSurface* surface, const PRect& column, int32_t mode, uint32_t colour)
{
    PRect clipped;
    uint32_t* p = nullptr;
    int32_t skip = 0;
    const int32_t w = surface->ClipRect(column, &clipped, &p, &skip);
    // FillRect's spans of four or more pixels take another path: leave them to it.
    if (w <= 0 || p == nullptr || w >= 4 || (mode != pixel_mode::Copy && mode != pixel_mode::Blend))
    {
        surface->FillRect(column, mode, colour);
        return;
    }
    const uint32_t a = colour >> 24;
    const auto rows = static_cast<int32_t>(clipped.bottom - clipped.top);
    for (int32_t row = 0; row < rows; ++row, p += w + skip)
        for (int32_t i = 0; i < w; ++i)
            p[i] = mode == pixel_mode::Copy ? colour : pixel::Blend(p[i], colour, a);
}

void FillSquare(PDrawSurface* surface, float x, float y, float half, uint32_t colour)
{
    surface->FillRect(PRect(x - half, y - half, x + half, y + half), 0, colour);
}
} // namespace

void DrawCurve(PDrawSurface* surface, PRect area, MIDICCCurve* curve, PhraseEditorElement2* pianoRoll,
               uint32_t lineColour, uint32_t shadingColour, float markerHalfSize, uint32_t selectedColour,
               uint32_t hoverColour, uint32_t unselectedColour, bool centreLine, float valueMin,
               float valueMax)
{
    if (surface == nullptr || curve == nullptr || pianoRoll == nullptr) return;
    ClipScope clip(surface, area);
    const uint32_t line = lineColour != 0 ? curve_theme::Resolve(lineColour) : 0;
    const uint32_t shading = curve_theme::Resolve(shadingColour);
    const int32_t shadeMode = (shading >> 24) < 0xFF ? 1 : 0;
    const float height = area.bottom - area.top;
    const float half = std::floor(height * 0.5f + 0.5f);
    const int32_t offset = curve->EditorTickOffset();
    const bool holdsEnds = (curve->Flags() & kCurveHoldsEnds) != 0;

    if (centreLine)
        surface->FillRect(PRect(area.left, area.bottom - half, area.right, area.bottom - half + 1), 1,
                          kCentreLineColour);

    float k1 = -10000, k2 = -10000;
    for (float x = area.left; x < area.right; x += 1)
    {
        bool outOfRange = false;
        const int32_t tick = pianoRoll->TickAtX(x, 0, false, &outOfRange);
        float value = 0;
        bool defined = !outOfRange && CurveValueAt(*curve, tick - offset, &value);
        if (!defined)
        {
            if (holdsEnds)
            {
                value = curve->IsEmpty() ? 0.0f : curve->GetValueAt(tick - offset);
                defined = true;
            }
            else
            {
                if (k2 >= 0 && line != 0)
                    surface->DrawThickLineAA(x - 2, area.bottom - k2, x - 1, area.bottom - k1, line, 2);
                k2 = -10000;
                k1 = -10000;
                continue;
            }
        }
        const float k = height * (value - valueMin) / (valueMax - valueMin);
        if (!std::isfinite(k)) break;
        const float m = std::max(std::floor(k), 1.0f);
        ShadeCurveColumn(surface, PRect(x, area.bottom - m, x + 1, area.bottom), shadeMode, shading);
        if (centreLine)
            surface->FillRect(PRect(x, area.bottom - half - 1, x + 1, area.bottom - half), 1,
                              kCentreLineColour);
        if (k2 >= 0 && line != 0)
            surface->DrawThickLineAA(x - 2, area.bottom - k2, x - 1, area.bottom - k1, line, 2);
        k2 = k1;
        k1 = k;
    }

    const float r = markerHalfSize;
    if (r <= 0) return;
    const PRect notes = pianoRoll->GetNoteAreaRect();
    auto yOf = [&](float v)
    { return std::floor(area.bottom - height * (v - valueMin) / (valueMax - valueMin) + 0.5f); };
    const uint32_t selected = curve_theme::Resolve(selectedColour);
    const uint32_t hover = curve_theme::Resolve(hoverColour);
    const uint32_t unselected = curve_theme::Resolve(unselectedColour);
    const int count = curve->CountPoints();
    // Markers closer together than their own width only smear into a band over the curve: a dense curve
    // shows just the points and handles that are selected or hovered.
    int shown = 0;
    for (int i = 0; i < count; ++i)
    {
        const float x = pianoRoll->XForTick(offset + curve->PointAt(i).tick);
        if (x >= notes.left && x < notes.right) ++shown;
    }
    const bool dense = static_cast<float>(shown) * 2 * r > notes.right - notes.left;
    constexpr uint8_t kMarked = point_flags::kPointSelected | point_flags::kPointHovered |
                                point_flags::kHandleSelected | point_flags::kHandleHovered;
    for (int i = 0; i < count; ++i)
    {
        const MIDICCPoint& point = curve->PointAt(i);
        if (dense && (point.flags & kMarked) == 0) continue;
        const float x = pianoRoll->XForTick(offset + point.tick);
        if (x >= notes.left && x < notes.right &&
            (!dense || (point.flags & (point_flags::kPointSelected | point_flags::kPointHovered)) != 0))
        {
            const uint32_t colour = (point.flags & point_flags::kPointSelected) != 0  ? selected
                                    : (point.flags & point_flags::kPointHovered) != 0 ? hover
                                                                                      : unselected;
            FillSquare(surface, x, yOf(point.value), r, colour);
        }
        if (i == count - 1) continue;
        if (dense && (point.flags & (point_flags::kHandleHovered | point_flags::kHandleSelected)) == 0)
            continue;
        const int32_t mid = (point.tick + curve->PointAt(i + 1).tick) / 2;
        const float hx = pianoRoll->XForTick(offset + mid);
        if (hx < notes.left || hx >= notes.right) continue;
        float value = 0;
        if (!CurveValueAt(*curve, mid, &value)) value = 0;
        const float hy = yOf(value);
        if ((point.flags & (point_flags::kHandleHovered | point_flags::kHandleSelected)) != 0)
            FillSquare(surface, hx, hy, r,
                       (point.flags & point_flags::kHandleSelected) != 0 ? selected : hover);
        else
            FillSquare(surface, hx, hy, std::floor(r * 0.5f), shading);
    }
}

void DrawEvents(PDrawSurface* surface, PRect clip, PRect area, MIDICCCurve* curve,
                PhraseEditorElement2* pianoRoll, float halfWidth, uint32_t selectedColour,
                uint32_t hoverColour, uint32_t normalColour, float valueMin, float valueMax, bool useTable,
                const uint32_t* colourTable, size_t colourCount)
{
    if (surface == nullptr || curve == nullptr || pianoRoll == nullptr) return;
    ClipScope scope(surface, clip);
    const float a = std::floor(halfWidth);
    const uint32_t selected = curve_theme::Resolve(selectedColour);
    const uint32_t hover = curve_theme::Resolve(hoverColour);
    const uint32_t normal = curve_theme::Resolve(normalColour);
    const float height = area.bottom - area.top;
    const int32_t offset = curve->EditorTickOffset();
    for (const MIDICCPoint& point : curve->Points())
    {
        const float x = pianoRoll->XForTick(offset + point.tick);
        const float y =
            std::floor(area.bottom - height * (point.value - valueMin) / (valueMax - valueMin) + 0.5f);
        const bool isSelected = (point.flags & point_flags::kPointSelected) != 0;
        const bool isHovered = (point.flags & point_flags::kPointHovered) != 0;
        uint32_t colour = isSelected ? selected : isHovered ? hover : normal;
        // An index the table does not have (a point's shape byte is any of 256 values) keeps the normal
        // colour.
        if (useTable && colourTable != nullptr && !isSelected && !isHovered && point.shape < colourCount)
            colour = colourTable[point.shape];
        if (a <= 0)
        {
            surface->FillRect(PRect(x, y, x + 1, area.bottom), 1, colour);
            continue;
        }
        if (useTable)
        {
            surface->FillRect(PRect(x - a, y, x + a + 1, area.bottom), 1, colour);
            continue;
        }
        surface->FillRect(PRect(x - a + 1, y, x + a + 1, area.bottom), 1, colour);
        const uint32_t edge = isSelected  ? curve_theme::Darkened(selected)
                              : isHovered ? hover
                                          : curve_theme::Darkened(normal);
        surface->FillRect(PRect(x - a, y, x - a + 1, area.bottom), 1, edge);
    }
}

void UICurveEditor::DrawTitle(PDrawSurface* surface, const PRect& area)
{
    ClipScope clip(surface, area);
    const uint32_t workspace = curve_theme::Resolve(curve_theme::kWorkspace);
    const uint32_t luminance =
        (76 * ((workspace >> 16) & 0xFF) + 152 * ((workspace >> 8) & 0xFF) + 28 * (workspace & 0xFF)) >> 8;
    const bool dark = luminance < 120;
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetSystemMediumFont();
    PFormattedText text(title, font, dark ? 0x80FFFFFF : 0x80000000);
    if (font != nullptr) font->Release();
    int32_t w = 0, h = 0;
    text.GetSize(&w, &h);
    const float lineHeight = fonts->GetLineHeight();
    const PRect frame = GetFrame();
    PRect pill(frame.left + 14, frame.top + 8, frame.left + 14 + static_cast<float>(w + h),
               frame.top + 8 + lineHeight);
    DrawStyledRect(surface, &pill, 0, 0, static_cast<int>(lineHeight) / 2, dark ? 0x30FFFFFF : 0x30000000, 0,
                   false, false, styled_corners::kAll);
    const PPoint origin(frame.left + 14 + std::floor(static_cast<float>(h) / 2),
                        frame.top + 8 + std::floor((lineHeight - static_cast<float>(h)) / 2));
    text.Draw(surface, &origin);
}

void UICurveEditor::Draw(PDrawSurface* surface)
{
    PhraseEditorElement2* roll = PianoRoll();
    if (surface == nullptr || roll == nullptr) return;
    using namespace curve_theme;
    const uint32_t selected = Resolve(kSelectedPoint);
    const uint32_t unselected = Resolve(kUnselectedPoint);
    const uint32_t hover = HoverColour(unselected, selected);
    const uint32_t events = eventColour != 0 ? eventColour : Resolve(kEvent);
    const PRect frame = GetFrame();
    const PRect area(frame.left + leftInset, frame.top, frame.right, frame.bottom);
    const float halfWidth = std::clamp(std::floor(0.04f * roll->pixelsPerQuarter + 0.5f), 0.0f, hitRadius);

    const PRect notes = roll->GetNoteAreaRect();
    {
        ClipScope clip(surface, frame);
        roll->DrawBeatGrid(surface, PRect(notes.left, frame.top, notes.right, frame.bottom));
        if (regionEnd != 0)
        {
            if (rangeStart < regionStart)
                surface->FillRect(
                    PRect(roll->XForTick(rangeStart), frame.top, roll->XForTick(regionStart), frame.bottom),
                    1, kRegionShade);
            if (regionEnd < rangeEnd)
                surface->FillRect(
                    PRect(roll->XForTick(regionEnd), frame.top, roll->XForTick(rangeEnd), frame.bottom), 1,
                    kRegionShade);
        }
    }
    if (!title.IsEmpty()) DrawTitle(surface, area);
    rubberBand.Draw(surface);

    const bool pitchBend = curve != nullptr && curve->Controller() == midicc::kPitchBend;
    auto drawBehind = [&](MIDICCCurve* behind, uint32_t colour, uint32_t shading)
    {
        if (behind == nullptr) return;
        if ((behind->Density() & 0x80) != 0)
            DrawEvents(surface, frame, area, behind, roll, halfWidth, colour, colour, colour, valueMin,
                       valueMax, false, nullptr);
        else
            DrawCurve(surface, area, behind, roll, 0, shading, 0, 0, 0, 0, pitchBend, valueMin, valueMax);
    };
    drawBehind(overriddenCurve, 0x30FFFFFF, kOverriddenCurve);
    for (MIDICCCurve* overriding : overridingCurves)
        drawBehind(overriding, kOverridingCurve, kOverridingCurve);

    if (curve != nullptr)
    {
        if (IsEventMode())
            DrawEvents(surface, frame, area, curve, roll, halfWidth, selected, hover, events, valueMin,
                       valueMax, (flags & curve_editor_flags::kColourEventsByTable) != 0, eventColourTable,
                       eventColourCount);
        else
            DrawCurve(surface, area, curve, roll, kCurveLine, kCurveShading, hitRadius, selected, hover,
                      unselected, pitchBend, valueMin, valueMax);
    }
    if (dropPreview != nullptr)
    {
        dropPreview->SetEditorTickOffset(dropTick);
        if ((dropPreview->Density() & 0x80) != 0)
            DrawEvents(surface, frame, area, dropPreview, roll, halfWidth, kCurveLine, kCurveLine, kCurveLine,
                       valueMin, valueMax, false, nullptr);
        else
            DrawCurve(surface, area, dropPreview, roll, 0, kCurveShading, 0, 0, 0, 0, pitchBend, valueMin,
                      valueMax);
    }
    stroke.Draw(surface);
}

std::unique_ptr<PDrawSurface> RenderCurveThumbnail(const MIDICCCurve* source)
{
    auto surface = std::make_unique<PDrawSurface>();
    surface->InitFromRect(PRect(0, 0, 64, 32));
    if (source == nullptr) return surface;
    // The copy's render cache and offset are this call's own: a browser's worker and the window's thread may
    // draw the same curve at once, and the offset of a curve shown in a lane stays as the lane set it.
    MIDICCCurve copy(*source);
    MIDICCCurve* curve = &copy;
    curve->SetEditorTickOffset(0);
    const int32_t last = curve->GetLastTick();
    const int32_t length = std::max<int32_t>(256, (last + 255) / 256 * 256);

    PhraseEditorElement2 roll(nullptr, 0, EM_DISPLAY);
    roll.SetName("phrasethumb_preview");
    roll.SetFrame(PRect(0, 0, 64, 32));
    roll.SetTickRange(0, length);
    roll.ZoomToFitWidth(64);
    UIMIDICCEditor lane(false);
    lane.pianoRoll = &roll;
    UICurveEditor preview(curve, 0, length, 0, 1);
    preview.SetName("curve_preview");
    preview.hitRadius = 0;
    preview.laneEditor = &lane;
    preview.SetFrame(PRect(0, 0, 64, 32));
    preview.Draw(surface.get());
    return surface;
}
