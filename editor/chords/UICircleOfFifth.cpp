#include "editor/chords/UICircleOfFifth.h"

#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr uint32_t kHighlight = 0xFFFFD040;
constexpr uint32_t kRingEdge = 0xFF202020;

int Wrap12(int value)
{
    return ((value % 12) + 12) % 12;
}
} // namespace

UICircleOfFifth::UICircleOfFifth(float circleRadius)
    : UIElement(PRect(0, 0, 2 * circleRadius, 2 * circleRadius), "UICircleOfFifth",
                UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW, 2 * circleRadius, 2 * circleRadius,
                2 * circleRadius, 2 * circleRadius, 0, 0.5f),
      radius(circleRadius)
{
    PFont* font = PFontManager::Get()->GetChordFont();
    fLabel = std::make_unique<PFormattedText>("", font, 0xFFFFFFFF);
    if (font != nullptr) font->Release();
    RebuildDisplayScale();
}

UICircleOfFifth::~UICircleOfFifth() = default;

void UICircleOfFifth::CalculateLimits()
{
    const float side = 2 * radius;
    SetPreferredSize(side, side);
    SetLimits(side, side, side, side);
    ApplyLimitsAndRules();
}

void UICircleOfFifth::RebuildDisplayScale()
{
    displayScale = Scale(std::clamp(static_cast<int>(mode), 0, 6));
    displayScale.root = root;
    displayScale.UpdateDegreeTable();
}

void UICircleOfFifth::SetMode(int modeIndex)
{
    mode = std::clamp(modeIndex, 0, 6);
    RebuildDisplayScale();
    Invalidate();
}

void UICircleOfFifth::SetUseFlats(bool flats)
{
    useFlats = flats;
    Invalidate();
}

void UICircleOfFifth::SetKey(int pitchClass)
{
    root = static_cast<int16_t>(Wrap12(pitchClass));
    RebuildDisplayScale();
    Invalidate();
}

void UICircleOfFifth::SetChord(const BasicChord* newChord)
{
    if (newChord == nullptr)
        chord = BasicChord();
    else
    {
        chord = *newChord;
        if (chord.degreeMode != 0) chord.ResolveScaleDegree(&givenScale);
    }
    Invalidate();
}

void UICircleOfFifth::SetScale(const Scale* scale)
{
    givenScale = scale != nullptr ? *scale : Scale();
    const int index = givenScale.GetModeIndex();
    mode = index >= 0 ? index : 1;
    root = static_cast<int16_t>(Wrap12(givenScale.root));
    RebuildDisplayScale();
    Invalidate();
}

int UICircleOfFifth::PositionOf(int pitchClass) const
{
    // Each step clockwise is a fifth up: seven semitones, whose inverse modulo 12 is seven again.
    return Wrap12(7 * (pitchClass - root));
}

bool UICircleOfFifth::HitTest(PPoint local, int* pitchClass, int* kind) const
{
    const float dx = local.x - radius;
    const float dy = local.y - radius;
    const float distance = std::sqrt(dx * dx + dy * dy) / radius;
    if (distance > kOuterEdge || distance < kMinorInner) return false;
    // Clockwise from the top.
    float angle = std::atan2(dx, -dy);
    if (angle < 0) angle += kTwoPi;
    const int position = static_cast<int>(std::floor(angle / kTwoPi * 12 + 0.5f)) % 12;
    const int major = Wrap12(root + 7 * position);
    if (distance >= kMajorInner)
    {
        *pitchClass = major;
        *kind = 0;
    }
    else
    {
        // The relative minor of the major chord outside it.
        *pitchClass = Wrap12(major + 9);
        *kind = 1;
    }
    return true;
}

PPoint UICircleOfFifth::SectorCentre(int pitchClass, int kind) const
{
    const int position = PositionOf(kind == 0 ? pitchClass : pitchClass + 3);
    const float angle = static_cast<float>(position) / 12 * kTwoPi;
    const float middle = kind == 0 ? (kOuterEdge + kMajorInner) / 2 : (kMajorInner + kMinorInner) / 2;
    return PPoint(radius + std::sin(angle) * middle * radius, radius - std::cos(angle) * middle * radius);
}

BasicChord UICircleOfFifth::SectorChord(int pitchClass, int kind)
{
    BasicChord triad;
    triad.SetTriad(Wrap12(pitchClass), kind == 1);
    return triad;
}

uint32_t UICircleOfFifth::SectorColour(int pitchClass, int kind, bool inKey) const
{
    uint32_t colour = 0xFF707070;
    switch (colourScheme)
    {
    case 1:
        colour = kind == 0 ? 0xFFB04040 : 0xFF4060B0;
        break;
    case 2:
    {
        uint8_t r = 0, g = 0, b = 0;
        HSVToRGB(static_cast<uint8_t>(PositionOf(kind == 0 ? pitchClass : pitchClass + 3) * 256 / 12), 150,
                 200, &r, &g, &b);
        colour = 0xFF000000 | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
        break;
    }
    case 3:
    {
        const int steps = std::min(PositionOf(kind == 0 ? pitchClass : pitchClass + 3),
                                   12 - PositionOf(kind == 0 ? pitchClass : pitchClass + 3));
        const auto level = static_cast<uint32_t>(220 - steps * 25);
        colour = 0xFF000000 | (level << 8) | ((255 - level) << 16) | 0x30;
        break;
    }
    default:
        colour = kind == 0 ? 0xFF808080 : 0xFF686868;
        break;
    }
    if (!inKey)
    {
        // Chords outside the key's mode are shown faded.
        const uint32_t r = ((colour >> 16) & 0xFF) / 3, g = ((colour >> 8) & 0xFF) / 3,
                       b = (colour & 0xFF) / 3;
        colour = 0xFF000000 | (r << 16) | (g << 8) | b;
    }
    return colour;
}

void UICircleOfFifth::Draw(PDrawSurface* surface)
{
    const float left = fFrame.left;
    const float top = fFrame.top;
    const int side = static_cast<int>(2 * radius);
    BasicChord current(chord);
    const int chordRoot = Wrap12(current.root + current.rootAlteration);
    const int chordKind = current.GetTriadKind();
    auto colourAt = [&](int x, int y) -> uint32_t
    {
        int pc = 0, kind = 0;
        const PPoint local(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        if (!HitTest(local, &pc, &kind))
        {
            const float dx = local.x - radius, dy = local.y - radius;
            return std::sqrt(dx * dx + dy * dy) < kMinorInner * radius ? 0xFF303030 : 0;
        }
        const BasicChord triad = SectorChord(pc, kind);
        const bool inKey = displayScale.ContainsChord(triad);
        const bool isCurrent =
            current.intervals.Count() > 0 && pc == chordRoot && ((kind == 1) == (chordKind == kTriadMinor));
        return isCurrent ? kHighlight : SectorColour(pc, kind, inKey);
    };
    for (int y = 0; y < side; ++y)
    {
        int runStart = 0;
        uint32_t runColour = colourAt(0, y);
        for (int x = 1; x <= side; ++x)
        {
            const uint32_t colour = x < side ? colourAt(x, y) : ~runColour;
            if (colour == runColour) continue;
            if (runColour != 0)
                surface->FillRect(PRect(left + static_cast<float>(runStart), top + static_cast<float>(y),
                                        left + static_cast<float>(x), top + static_cast<float>(y) + 1),
                                  pixel_mode::Copy, runColour);
            runStart = x;
            runColour = colour;
        }
    }
    // The ring edges and the spokes between the sectors.
    surface->DrawCircle(left + radius, top + radius, kMajorInner * radius, 1, kRingEdge, pixel_mode::Blend);
    for (int i = 0; i < 12; ++i)
    {
        const float angle = (static_cast<float>(i) + 0.5f) / 12 * kTwoPi;
        surface->DrawLineAA(left + radius + std::sin(angle) * kMinorInner * radius,
                            top + radius - std::cos(angle) * kMinorInner * radius,
                            left + radius + std::sin(angle) * radius, top + radius - std::cos(angle) * radius,
                            kRingEdge);
    }
    for (int position = 0; position < 12; ++position)
        for (int kind = 0; kind < 2; ++kind)
        {
            const int major = Wrap12(root + 7 * position);
            const int pc = kind == 0 ? major : Wrap12(major + 9);
            const auto& names = useFlats ? kUnicodeFlatNoteNames : kUnicodeSharpNoteNames;
            PString label(names[static_cast<size_t>(pc)]);
            if (kind == 1) label += "m";
            fLabel->SetText(label);
            fLabel->SetColour(0xFFFFFFFF);
            int32_t width = 0, height = 0;
            fLabel->GetSize(&width, &height);
            const PPoint centre = SectorCentre(pc, kind);
            const PPoint origin(std::floor(left + centre.x - static_cast<float>(width) / 2),
                                std::floor(top + centre.y - static_cast<float>(height) / 2));
            fLabel->Draw(surface, &origin);
        }
    // The key in the hub.
    PString key(useFlats ? kUnicodeFlatNoteNames[static_cast<size_t>(root)]
                         : kUnicodeSharpNoteNames[static_cast<size_t>(root)]);
    fLabel->SetText(key);
    int32_t width = 0, height = 0;
    fLabel->GetSize(&width, &height);
    const PPoint hub(std::floor(left + radius - static_cast<float>(width) / 2),
                     std::floor(top + radius - static_cast<float>(height) / 2));
    fLabel->Draw(surface, &hub);
}

void UICircleOfFifth::MouseDown(PPoint point, int buttons, int, int modifiers)
{
    int pc = 0, kind = 0;
    if (!HitTest(PPoint(point.x - fFrame.left, point.y - fFrame.top), &pc, &kind)) return;
    BasicChord clicked = SectorChord(pc, kind);
    chord = clicked;
    Scale scale = displayScale;
    Invalidate();
    if (chordCallback) chordCallback(this, &clicked, &scale, modifiers, buttons);
}

void UICircleOfFifth::MouseUp(PPoint)
{
    if (mouseUpCallback) mouseUpCallback(this);
}
