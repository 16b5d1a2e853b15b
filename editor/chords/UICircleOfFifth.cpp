/*
 * Keeps a list of sector records, paints them pixel by pixel and turns presses on them into
 * chords. The setters store their value and mark the picture stale; the next draw has one of four
 * layout builders refill the list, then paints it in order. Painting and hit testing share one
 * pixel classifier, and hit tests read the records as the last rebuild left them. Hovering flips a
 * flag on one record and repaints around it, with no rebuild. Set the scale before the chord: a
 * chord is converted against the scale held at that moment, and a later scale does not convert it
 * again.
 */
#include "editor/chords/UICircleOfFifth.h"

#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "theory/ChordDisplayName.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/CircleOfFifthsColours.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kCircleTwoPi = 2.0f * std::numbers::pi_v<float>;
// Interior runs are filled this many pixels at a time once the pixel that far ahead is inside too.
constexpr int kSpanStep = 20;
// Added on each side of a hovered record's bounds, because its label is centred on the sector
// without being clipped to those bounds.
constexpr float kHoverRepaintMargin = 128;
constexpr uint32_t kSelectionToken = 0xF10000;     // "Global selection active"
constexpr uint32_t kSelectionTextToken = 0xF40000; // "Text on active selection"

// The remainder keeps the sign of the value in C++, so 12 is added before the second one: -1 gives
// -1, then 11, and 14 gives 2.
int CircleWrap12(int value)
{
    return ((value % 12) + 12) % 12;
}

// Two empty frames count as the same whatever their coordinates, so moving an empty frame does not
// cause a rebuild. Other frames must match exactly on all four edges.
bool SameFrame(const PRect& a, const PRect& b)
{
    const bool emptyA = !(a.left < a.right && a.top < a.bottom);
    const bool emptyB = !(b.left < b.right && b.top < b.bottom);
    if (emptyA || emptyB) return emptyA == emptyB;
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Maps each colour channel c to (c * factor + add) / 256 and keeps alpha. Nothing clamps: a result
// above 255 would wrap, so 255 * factor + add must stay below 65536.
uint32_t ScaleChannels(uint32_t colour, uint32_t factor, uint32_t add)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t c = (colour >> shift) & 0xFF;
        out |= (((c * factor + add) >> 8) & 0xFF) << shift;
    }
    return out;
}

// White stays white, as 255 * 176 + 20400 = 65280 gives 255, while a channel at 0 rises to 79.
uint32_t Lightened(uint32_t colour)
{
    return ScaleChannels(colour, 176, 20400);
}

PFont* ChordFontAt(float size)
{
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, size, 0);
    return font != nullptr ? font : fonts->GetChordFont();
}

// Where a pixel stands against a record: outside, an edge pixel with its coverage, or inside.
enum class PixelClass
{
    Outside,
    Edge,
    Inside,
};

// Whether a pixel's angle lies in a record's range. The rule is the angle atan2 gives against the record's
// start and end; but a pixel well inside or well outside a sector narrower than a half turn is told by two
// cross products, and only pixels within kWedgeMargin of a border ask atan2. Far above atan2's rounding, the
// margin keeps every answer the one atan2 gives.
class AngleTest
{
public:
    // The cross products describe a sector only while it spans less than a half turn, where it is
    // the overlap of two half planes. Wider sectors and full rings leave fWedge false and go to
    // atan2 for each pixel.
    explicit AngleTest(const circle_arc_rendering& arc)
        : fStart(arc.startAngle), fEnd(arc.endAngle),
          fWedge(arc.startAngle >= 0 && arc.startAngle < kCircleTwoPi &&
                 arc.endAngle - arc.startAngle < kWedgeLimit && arc.endAngle >= arc.startAngle),
          fStartX(std::cos(static_cast<double>(arc.startAngle))),
          fStartY(std::sin(static_cast<double>(arc.startAngle))),
          fEndX(std::cos(static_cast<double>(arc.endAngle))),
          fEndY(std::sin(static_cast<double>(arc.endAngle)))
    {
    }

    // dx right of the centre, dy above it; d their distance.
    bool InRange(float dx, float dy, float d) const
    {
        // At the centre itself d is 0 and no direction exists, so the point goes on to atan2,
        // which gives angle 0.
        if (fWedge && d > 0)
        {
            // d times the sines of the angle past the start and of the angle left before the end.
            const double past = fStartX * dy - fStartY * dx;
            // For a sector from 0 to a quarter turn, the point dx 10, dy 10 gives past = 10 and
            // left = 10 against a margin of about 0.0014, so it is inside without atan2.
            const double left = dx * fEndY - dy * fEndX;
            const double margin = kWedgeMargin * d;
            if (past > margin && left > margin) return true;
            if (past < -margin || left < -margin) return false;
        }
        // atan2 answers from -pi to pi, so negative angles are moved up a turn to match the
        // records' range.
        float a = std::atan2(dy, dx);
        if (a < 0) a += kCircleTwoPi;
        // The second half serves sectors across 3 o'clock: with a range of 6.0 to 6.5, an angle of
        // 0.1 is tried again as 6.38 and found inside. Both borders are inclusive.
        return (fStart <= a && a <= fEnd) ||
               (fEnd > kCircleTwoPi && fStart <= a + kCircleTwoPi && a + kCircleTwoPi <= fEnd);
    }

private:
    static constexpr double kWedgeMargin = 1e-4;
    static constexpr float kWedgeLimit = 3.0f; // radians, below a half turn
    float fStart, fEnd;
    bool fWedge;
    double fStartX, fStartY, fEndX, fEndY;
};

// Joins the ring test and the angle test for one record, with radii in pixels. Only the round
// edges get partial coverage; the straight sides are a plain yes or no.
struct PixelTest
{
    PixelTest(float x, float y, float inner, float outer, const circle_arc_rendering& arc)
        : cx(x), cy(y), ri(inner), ro(outer), angle(arc)
    {
    }
    float cx, cy, ri, ro;
    AngleTest angle;

    PixelClass Classify(float x, float y, float* coverage) const
    {
        const float dx = std::fabs(x - cx);
        const float dy = std::fabs(y - cy);
        // Rejects many pixels before the square root. The sum is never below the distance and at
        // most about 1.414 times it, so a sum under ri proves d < ri, and one over 1.5 * ro proves
        // d > 1.06 * ro.
        if (dx + dy < ri || dx + dy > 1.5f * ro) return PixelClass::Outside;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > ro + 1) return PixelClass::Outside;
        PixelClass found = PixelClass::Inside;
        if (d > ro)
        {
            // The soft band lies outside the nominal radius: d = ro + 0.25 gives 0.75. The inner
            // side mirrors it, with d = ri - 0.25 also giving 0.75.
            found = PixelClass::Edge;
            *coverage = 1 - (d - ro);
        }
        else if (d < ri - 1)
            return PixelClass::Outside;
        else if (d < ri)
        {
            found = PixelClass::Edge;
            *coverage = d - ri + 1;
        }
        // The vertical difference is flipped because screen y grows downwards while the records'
        // angles have y pointing up. Coverage may already be written when the answer is Outside,
        // so callers read it only for Edge.
        return angle.InRange(x - cx, cy - y, d) ? found : PixelClass::Outside;
    }
};
} // namespace

UICircleOfFifth::UICircleOfFifth()
    : UIElement(PRect(0, 0, 1, 1), nullptr,
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 1, 64000, 1,
                64000, 0, 0.5f)
{
    const float base = PFontManager::ScaleSize(1.0f);
    largeFont = ChordFontAt(std::floor(2 * base));
    smallFont = ChordFontAt(std::floor(4.0f / 3.0f * base));
    // One text object serves all the records; PaintArc gives it the font, text and colour of each
    // before drawing.
    fLabel = std::make_unique<PFormattedText>("", largeFont, 0xFFFFFFFF);
}

UICircleOfFifth::~UICircleOfFifth()
{
    // The hovered pointer refers to a record in the list, so it goes first. The label goes before
    // the fonts are released, as it was last set to one of them.
    hoveredArc = nullptr;
    arcs.MakeEmpty();
    fLabel.reset();
    if (largeFont != nullptr) largeFont->Release();
    if (smallFont != nullptr) smallFont->Release();
}

void UICircleOfFifth::Changed()
{
    // Nothing is rebuilt here, so several setters in a row cost a single rebuild at the next draw.
    dirty = true;
    Invalidate();
}

void UICircleOfFifth::MarkDirty()
{
    Changed();
}

// The field keeps the index as given, while the scale is built from it clamped to 0 to 6. Building
// a new scale replaces the old one whole, so the root has to be put back and the degree table
// updated after it.
void UICircleOfFifth::SetMode(int modeIndex)
{
    mode = modeIndex;
    displayScale = Scale(std::clamp(modeIndex, 0, 6));
    displayScale.root = static_cast<int16_t>(CircleWrap12(root));
    displayScale.UpdateDegreeTable();
    Changed();
}

void UICircleOfFifth::SetRoot(int16_t newRoot)
{
    root = newRoot;
    displayScale.root = static_cast<int16_t>(CircleWrap12(root));
    displayScale.UpdateDegreeTable();
    Changed();
}

void UICircleOfFifth::SetUseFlats(bool flats)
{
    useFlats = flats;
    Changed();
}

// The given scale is kept whole for converting chords, but the picture uses the church mode with
// the widget's own root. The root of the scale passed in does not move the circle; SetRoot does.
void UICircleOfFifth::SetScale(const Scale& scale)
{
    givenScale = scale;
    displayScale = scale;
    const int index = scale.GetModeIndex();
    SetMode(index >= 0 && index <= 6 ? index : 1);
}

// Holds the chord in two forms, as a degree of the given scale and as an absolute chord. One that
// arrives as a degree is resolved for the second form.
void UICircleOfFifth::SetChord(const BasicChord& newChord)
{
    chordAsDegree = newChord;
    chord = newChord;
    chordAsDegree.ConvertToScaleDegree(&givenScale);
    if (chord.degreeMode != 0) chord.ResolveScaleDegree(&givenScale);
    Changed();
}

// With autoRadius nearly any size is accepted and the radius is taken from the frame later, in
// UpdateArcs. Otherwise the side is fixed: a radius of 100 asks for 200 by 200.
void UICircleOfFifth::CalculateLimits()
{
    if (autoRadius)
    {
        SetLimits(1, 64000, 1, 64000);
        ApplyLimitsAndRules();
        return;
    }
    const float side = std::floor(2 * radius);
    SetPreferredSize(side, side);
    SetLimits(side, side, side, side);
    ApplyLimitsAndRules();
}

PPoint UICircleOfFifth::Centre() const
{
    return PPoint(fFrame.left + radius, fFrame.top + radius);
}

// With the centre at 100, 100 and a radius of 100, fraction 1 at a quarter turn gives 100, 0, the
// top of the circle.
PPoint UICircleOfFifth::PolarToPoint(float fraction, float angle) const
{
    const PPoint centre = Centre();
    return PPoint(centre.x + radius * fraction * std::cos(angle),
                  centre.y - radius * fraction * std::sin(angle));
}

// Selection overrides every scheme. The flags count only in scheme 1 and the position only in
// schemes 2 and 3.
void UICircleOfFifth::GetSectorColour(bool strong, int position, uint8_t flags, bool selected, uint32_t* fill,
                                      uint32_t* text) const
{
    if (selected)
    {
        UIColorManager* colours = UIColorManager::Get();
        *fill = colours->GetColor(kSelectionToken);
        *text = colours->GetColor(kSelectionTextToken);
        return;
    }
    *text = 0xFF000000;
    uint32_t colour = 0xFFFFFFFF;
    switch (colourScheme)
    {
    case 0:
        colour = strong ? 0xFFAAAAAA : 0xFFFFFFFF;
        break;
    case 1:
        // The lowest set bit wins, so flags of 3 colour as 1 does. With none of the four bits set
        // the sector stays white, strong or not.
        if (flags & 1)
            colour = strong ? 0xFFFFBBBB : 0xFFFFDDDD;
        else if (flags & 2)
            colour = strong ? 0xFF99BBFF : 0xFFBBDDFF;
        else if (flags & 4)
            colour = strong ? 0xFFFFFFBB : 0xFFFFFFDD;
        else if (flags & 8)
            colour = strong ? 0xFFBBFFFF : 0xFFDDFFFF;
        break;
    case 2:
        colour = CircleOfFifthsColour(position);
        if (!strong) colour = Lightened(colour);
        break;
    case 3:
        colour = GetFifthsDistanceColor(position);
        if (!strong) colour = Lightened(colour);
        break;
    default:
        break;
    }
    *fill = colour;
}

void UICircleOfFifth::UpdateArcs()
{
    // The records hold bounds in window coordinates, so a move without a resize makes them stale
    // too.
    if (!SameFrame(fFrame, cachedFrame))
    {
        dirty = true;
        cachedFrame = fFrame;
    }
    if (!dirty) return;
    // Must come before the builders, which lay out for the current radius. A frame of 301 by 220
    // gives 110.
    if (autoRadius) radius = std::floor(0.5f * std::min(fFrame.Width(), fFrame.Height()));
    // The relative minor is shown only in mode 0; in other modes showParallelMinor has no effect.
    const bool relativeMinor = showParallelMinor && mode == 0;
    if (relativeMinor)
    {
        if (showMajorMinorRings)
            BuildChordRingRelativeMinorLayout(this);
        else
            BuildRelativeMinorLayout(this);
    }
    else if (showMajorMinorRings)
        BuildChordRingLayout(this);
    else
        BuildPlainLayout(this);
    ++fRebuildCount;
    dirty = false;
}

void UICircleOfFifth::Draw(PDrawSurface* surface)
{
    UpdateArcs();
    for (int i = 0; i < arcs.CountItems(); ++i)
        PaintArc(surface, arcs.ItemAt(i));
}

void UICircleOfFifth::PaintArc(PDrawSurface* surface, const circle_arc_rendering* arc)
{
    if (surface == nullptr || arc == nullptr) return;
    PRect box;
    uint32_t* pixel = nullptr;
    int32_t rowSkip = 0;
    // The pixel pointer starts at the first visible pixel, and rowSkip leads from the end of one
    // visible row to the start of the next. Pointer and column must therefore advance together in
    // the loops below.
    const int32_t width = surface->ClipRect(arc->bounds, &box, &pixel, &rowSkip);
    if (width > 0 && pixel != nullptr)
    {
        const PPoint centre = Centre();
        const PixelTest test(centre.x, centre.y, arc->innerRadius * radius, arc->outerRadius * radius, *arc);
        uint32_t colour = arc->colour;
        // Hovering pulls the channels towards the middle: 255 becomes 207 and 0 becomes 16.
        if (arc->hovered) colour = ScaleChannels(colour, 192, 4096);
        const int32_t mode = edgeBlendMode != 0 ? pixel_mode::Blend : pixel_mode::Copy;
        const auto left = static_cast<int32_t>(box.left);
        const auto rows = static_cast<int32_t>(box.Height());
        for (int32_t row = 0; row < rows; ++row, pixel += rowSkip)
        {
            const float y = box.top + static_cast<float>(row);
            // Once a skip ahead fails, the rest of this row is tested pixel by pixel.
            bool run = true;
            for (int32_t column = 0; column < width; ++column, ++pixel)
            {
                const auto x = static_cast<float>(left + column);
                float coverage = 0;
                const PixelClass found = test.Classify(x, y, &coverage);
                if (found == PixelClass::Outside) continue;
                if (found == PixelClass::Edge)
                {
                    // Coverage becomes the alpha of the edge colour: 0.75 gives 191.
                    const auto alpha =
                        static_cast<uint32_t>(std::floor(std::clamp(coverage, 0.0f, 1.0f) * 255));
                    surface->FillRect(PRect(x, y, x + 1, y + 1), mode,
                                      (colour & 0x00FFFFFFu) | (alpha << 24));
                    continue;
                }
                *pixel = colour;
                if (!run) continue;
                // The pixel tested ahead must still be in this row, or the fill would write past
                // the clipped width. In a row of 100, column 79 may still skip, to 99, but column
                // 80 may not.
                if (width - 1 - column < kSpanStep)
                {
                    run = false;
                    continue;
                }
                float ignored = 0;
                if (test.Classify(x + kSpanStep, y, &ignored) != PixelClass::Inside)
                {
                    run = false;
                    continue;
                }
                // Fills up to and including the pixel just tested. From column 10 this covers 11
                // to 30, and the loop's own step then goes on at 31.
                for (int k = 1; k <= kSpanStep; ++k)
                    pixel[k] = colour;
                pixel += kSpanStep;
                column += kSpanStep;
            }
        }
    }
    // The label is placed by radius and angle, not by the clipped box, so it is drawn even when no
    // pixel of the fill was.
    if (arc->label.IsEmpty()) return;
    fLabel->SetFont(arc->font);
    fLabel->SetText(arc->label);
    fLabel->SetColour(arc->textColour);
    int32_t w = 0, h = 0;
    fLabel->GetSize(&w, &h);
    const PPoint middle =
        PolarToPoint((arc->innerRadius + arc->outerRadius) / 2, (arc->startAngle + arc->endAngle) / 2);
    // Floored coordinates and integer halves put the label on whole pixels.
    const PPoint at(std::floor(middle.x) - static_cast<float>(w >> 1),
                    std::floor(middle.y) - static_cast<float>(h >> 1));
    fLabel->Draw(surface, &at);
}

// Where the edge bands of neighbouring records overlap, the earlier one in the list answers.
circle_arc_rendering* UICircleOfFifth::FindArcAt(PPoint point) const
{
    const PPoint centre = Centre();
    for (int i = 0; i < arcs.CountItems(); ++i)
    {
        circle_arc_rendering* arc = arcs.ItemAt(i);
        const PixelTest test(centre.x, centre.y, arc->innerRadius * radius, arc->outerRadius * radius, *arc);
        float coverage = 0;
        // The hit test takes the edge band on both sides, as painting does.
        if (test.Classify(point.x, point.y, &coverage) != PixelClass::Outside) return arc;
    }
    return nullptr;
}

void UICircleOfFifth::RepaintAround(const circle_arc_rendering* arc)
{
    if (arc == nullptr || fWindow == nullptr) return;
    const PRect& b = arc->bounds;
    // Turns away the default bounds of 0, 0, -1, -1, which the margin would otherwise grow into a
    // real area.
    if (!(b.left <= b.right && b.top <= b.bottom)) return;
    InvalidateRect(PRect(b.left - kHoverRepaintMargin, b.top - kHoverRepaintMargin,
                         b.right + kHoverRepaintMargin, b.bottom + kHoverRepaintMargin));
}

void UICircleOfFifth::MouseDown(PPoint point, int buttons, int, int modifiers)
{
    circle_arc_rendering* arc = FindArcAt(point);
    // A negative chordKind swallows the press: no callback, and the chord shown stays.
    if (arc == nullptr || arc->chordKind < 0) return;
    static constexpr const char* kKindSuffix[] = {"", "m", "dim", "aug"};
    // The name uses sharps whatever useFlats says. Kind 1 appends "m", and kinds above 3 are
    // treated as augmented.
    PString name(kSharpNoteNames[static_cast<size_t>(CircleWrap12(arc->pitchClass))]);
    name += kKindSuffix[std::min<int>(arc->chordKind, 3)];
    BasicChord clicked;
    clicked.SetFromName(name.String());
    // Rings 1 and 2 belong to the displayed scale, 3 and 4 to the minor one. A press on ring 0
    // skips the callback but still selects the chord. The host gets a pointer to the local chord,
    // so a change it makes there is what gets stored below.
    if (chordCallback && arc->ring >= 1 && arc->ring <= 4)
        chordCallback(this, &clicked, arc->ring <= 2 ? &displayScale : &minorScale, modifiers, buttons);
    chordAsDegree = clicked;
    chord = clicked;
    chordAsDegree.ConvertToScaleDegree(&givenScale);
    // The hover mark returns with the next mouse move, which finds the record under the pointer
    // anew.
    if (hoveredArc != nullptr) hoveredArc->hovered = false;
    hoveredArc = nullptr;
    Changed();
}

void UICircleOfFifth::MouseUp(PPoint)
{
    if (mouseUpCallback) mouseUpCallback(this);
}

void UICircleOfFifth::MouseMoved(PPoint point, UITransitMode transit, PMessage*)
{
    if (transit == UI_TRANSIT_EXITED)
    {
        if (hoveredArc == nullptr) return;
        hoveredArc->hovered = false;
        RepaintAround(hoveredArc);
        hoveredArc = nullptr;
        return;
    }
    circle_arc_rendering* found = FindArcAt(point);
    // Moving within one record, or outside them all, repaints nothing.
    if (found == hoveredArc) return;
    if (hoveredArc != nullptr)
    {
        // The old record is unmarked before the new one is marked, so at most one shows as
        // hovered.
        hoveredArc->hovered = false;
        RepaintAround(hoveredArc);
    }
    hoveredArc = found;
    if (found != nullptr)
    {
        found->hovered = true;
        RepaintAround(found);
    }
}
