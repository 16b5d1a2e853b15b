#include "editor/chords/UICircleOfFifth.h"

#include "framework/DebugLog.h"
#include "framework/PTimer.h"
#include "theory/PitchClass.h"
#include "theory/ScaleLibrary.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace
{
constexpr float kLayoutPi = std::numbers::pi_v<float>;
constexpr float kBoundsMargin = 16;
constexpr const char* kMissingScaleTitle = "Fatal error!";
constexpr int32_t kMissingScaleTimer = 0x436F356D; // 'Co5m'

enum class SectorKind
{
    Note,   // a note of the key or of the relative minor (strong colour, note label)
    Degree, // a degree of the ring's scale (weak colour, numeral label)
    Major,  // a major chord of a chord ring
    Minor,  // a minor chord of a chord ring
};

struct Ring
{
    int32_t ring;
    float inner;
    float outer;
    bool large;
};

int LayoutWrap12(int value)
{
    return ((value % 12) + 12) % 12;
}

// Position i spans 30 degrees clockwise from the top, position 0 centred on 12 o'clock.
float SectorStart(int position)
{
    float start = 5 * kLayoutPi / 12 - static_cast<float>(position) * kLayoutPi / 6;
    if (position >= 3) start += 2 * kLayoutPi;
    return start;
}

// The index of a pitch class among the scale's notes; -1 outside it.
int DegreeOf(const Scale& scale, int pitchClass)
{
    for (int i = 0; i < scale.intervals.Count(); ++i)
        if (LayoutWrap12(scale.root + scale.intervals[i]) == pitchClass) return i;
    return -1;
}

int8_t FirstFlagKind(uint8_t flags)
{
    if (flags & 1) return 0;
    if (flags & 2) return 1;
    if (flags & 4) return 2;
    if (flags & 8) return 3;
    return -1;
}

PString TonicLabel(uint8_t flags)
{
    switch (FirstFlagKind(flags))
    {
    case 0:
        return PString("I");
    case 1:
        return PString("Im");
    case 2:
        return PString("I\u25E6");
    case 3:
        return PString("I+");
    default:
        return PString("???");
    }
}

// Every flag present overwrites the text, so the last one decides.
PString DegreeLabel(int degree, uint8_t flags)
{
    const char* numeral = kRomanNumerals[static_cast<size_t>(std::clamp(degree, 0, 23))];
    PString label("???");
    if (flags & 1) label = PString(numeral);
    if (flags & 2) label = PString(numeral) + "m";
    if (flags & 4) label = PString(numeral) + "\u25E6";
    if (flags & 8) label = PString(numeral) + "+";
    return label;
}

class LayoutBuilder
{
public:
    explicit LayoutBuilder(UICircleOfFifth* circle) : fCircle(circle)
    {
        circle->hoveredArc = nullptr;
        circle->arcs.MakeEmpty();
        const BasicChord& current = circle->chord;
        fHasChord = current.intervals.Count() > 0;
        fChordRoot = LayoutWrap12(current.root + current.rootAlteration);
        fChordKind = current.GetTriadKind();
    }

    // One sector. kind decides the colour column, the selection rule and the label; chordKind is the record's
    // kind, flags the triad flags its colour reads.
    void Add(int position, int pitchClass, const Ring& ring, SectorKind kind, int8_t chordKind, uint8_t flags,
             PString label, bool outOfScaleRule, const Scale* scale)
    {
        auto* arc = new circle_arc_rendering;
        arc->startAngle = SectorStart(position);
        arc->endAngle = arc->startAngle + kLayoutPi / 6;
        arc->innerRadius = ring.inner;
        arc->outerRadius = ring.outer;
        arc->pitchClass = static_cast<int16_t>(pitchClass);
        arc->chordKind = chordKind;
        arc->ring = ring.ring;
        arc->label = std::move(label);
        arc->font = ring.large ? fCircle->largeFont : fCircle->smallFont;
        const bool onRoot = fHasChord && pitchClass == fChordRoot;
        const bool selected = kind == SectorKind::Note ? onRoot : onRoot && fChordKind == chordKind;
        fCircle->GetSectorColour(kind != SectorKind::Degree, position, flags, selected, &arc->colour,
                                 &arc->textColour);
        if (position % 2 == 1)
        {
            uint32_t shaded = arc->colour & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8)
                shaded |= ((((arc->colour >> shift) & 0xFF) * 246) >> 8) << shift;
            arc->colour = shaded;
        }
        if (outOfScaleRule && fCircle->colourScheme == 1 && DegreeOf(*scale, pitchClass) < 0 && !onRoot)
            arc->colour = 0xFFFFFFFF;
        arc->bounds = Bounds(*arc);
        fCircle->arcs.AddItem(arc);
    }

    void AddClosing(float inner, float outer, int8_t chordKind)
    {
        auto* arc = new circle_arc_rendering;
        arc->innerRadius = inner;
        arc->outerRadius = outer;
        arc->colour = 0xFF000000;
        arc->pitchClass = static_cast<int16_t>(LayoutWrap12(fCircle->root));
        arc->chordKind = chordKind;
        arc->ring = 0;
        fCircle->arcs.AddItem(arc);
    }

    // The note and degree rings of one circle (the key's, or the relative minor's): note sectors everywhere,
    // degree sectors where the scale has the note. noFlagTonic is the kind a flagless position 0 gets.
    void NoteAndDegreeRings(const Scale& scale, int firstPitch, const Ring& notes, const Ring& degrees,
                            int8_t noteTonicWithoutFlag, int8_t degreeTonicWithoutFlag)
    {
        const uint8_t tonicFlags = scale.GetTriadFlags(0);
        const int8_t tonicKind = FirstFlagKind(tonicFlags);
        Add(0, firstPitch, notes, SectorKind::Note, tonicKind >= 0 ? tonicKind : noteTonicWithoutFlag,
            tonicFlags, NoteName(firstPitch), true, &scale);
        Add(0, firstPitch, degrees, SectorKind::Degree, tonicKind >= 0 ? tonicKind : degreeTonicWithoutFlag,
            tonicFlags, TonicLabel(tonicFlags), false, &scale);
        for (int position = 1; position < 12; ++position)
        {
            const int pitch = LayoutWrap12(firstPitch + 7 * position);
            const int degree = DegreeOf(scale, pitch);
            const uint8_t flags = degree >= 0 ? scale.GetTriadFlags(degree) : 0;
            const int8_t kind = std::max<int8_t>(FirstFlagKind(flags), 0);
            Add(position, pitch, notes, SectorKind::Note, kind, flags, NoteName(pitch), true, &scale);
            if (degree >= 0)
                Add(position, pitch, degrees, SectorKind::Degree, kind, flags, DegreeLabel(degree, flags),
                    false, &scale);
        }
    }

    // A chord ring's sector: a fixed kind whatever the scale holds.
    void ChordSector(int position, int pitch, const Ring& ring, bool minor)
    {
        Add(position, pitch, ring, minor ? SectorKind::Minor : SectorKind::Major, minor ? 1 : 0,
            minor ? 2 : 1, minor ? NoteName(pitch) + "m" : NoteName(pitch), false, nullptr);
    }

    void DegreeSector(int position, int pitch, const Scale& scale, const Ring& ring, int8_t tonicWithoutFlag)
    {
        const int degree = DegreeOf(scale, pitch);
        if (position == 0)
        {
            const uint8_t flags = scale.GetTriadFlags(0);
            const int8_t kind = FirstFlagKind(flags);
            Add(0, pitch, ring, SectorKind::Degree, kind >= 0 ? kind : tonicWithoutFlag, flags,
                TonicLabel(flags), false, &scale);
            return;
        }
        if (degree < 0) return;
        const uint8_t flags = scale.GetTriadFlags(degree);
        Add(position, pitch, ring, SectorKind::Degree, std::max<int8_t>(FirstFlagKind(flags), 0), flags,
            DegreeLabel(degree, flags), false, &scale);
    }

    PString NoteName(int pitch) const
    {
        const auto& names = fCircle->useFlats ? kUnicodeFlatNoteNames : kUnicodeSharpNoteNames;
        return PString(names[static_cast<size_t>(LayoutWrap12(pitch))]);
    }

    int8_t KeyTonicDegreeKind() const
    {
        const int8_t kind = FirstFlagKind(fCircle->displayScale.GetTriadFlags(0));
        return kind >= 0 ? kind : -1;
    }

private:
    PRect Bounds(const circle_arc_rendering& arc) const
    {
        const PPoint corners[] = {fCircle->PolarToPoint(arc.innerRadius, arc.startAngle),
                                  fCircle->PolarToPoint(arc.outerRadius, arc.startAngle),
                                  fCircle->PolarToPoint(arc.innerRadius, arc.endAngle),
                                  fCircle->PolarToPoint(arc.outerRadius, arc.endAngle)};
        float left = corners[0].x, top = corners[0].y, right = corners[0].x, bottom = corners[0].y;
        for (const PPoint& corner : corners)
        {
            left = std::min(left, corner.x);
            top = std::min(top, corner.y);
            right = std::max(right, corner.x);
            bottom = std::max(bottom, corner.y);
        }
        return PRect(std::floor(left) - kBoundsMargin, std::floor(top) - kBoundsMargin,
                     std::ceil(right) + kBoundsMargin, std::ceil(bottom) + kBoundsMargin);
    }

    UICircleOfFifth* fCircle;
    bool fHasChord = false;
    int fChordRoot = 0;
    int fChordKind = -1;
};

// A rebuild runs inside the window's drawing, on the window's own thread, where the window refuses an alert
// (its caller could wait there for a layer that only this thread opens). The alert is then asked again from
// the window's timer thread, which the window stops before it goes, so the window outlives the request.
void TellMissingScale(UIElementWindow* window, const PString& text)
{
    if (window == nullptr) return;
    if (window->ShowAlert(kMissingScaleTitle, text.String(), [] {})) return;
    PTimer* timers = window->GetTimers();
    if (timers == nullptr) return;
    timers->AddTimer(
        [window, message = std::string(text.String())](int32_t)
        {
            window->ShowAlert(kMissingScaleTitle, message.c_str(), [] {});
            return false;
        },
        kMissingScaleTimer, 0, 0, 1);
}

// The relative minor's scale on the key's sixth. A library without "Minor" is told to the user, and the rings
// then show the major scale there rather than nothing.
void PrepareMinorScale(UICircleOfFifth* circle)
{
    ScaleLibrary* library = GetScaleLibrary();
    Scale found;
    if (library != nullptr && library->FindScale("Minor", &found))
        circle->minorScale = found;
    else
    {
        const PString text = PString::Format("Scale '%s' could not be located!", "Minor");
        DebugPrint(0, nullptr, 0, "Fatal error! %s", text.String());
        TellMissingScale(circle->Window(), text);
        circle->minorScale = Scale("Major", 0, nullptr);
    }
    circle->minorScale.root = static_cast<int16_t>(LayoutWrap12(circle->root + 9));
    circle->minorScale.UpdateDegreeTable();
}

} // namespace

void BuildPlainLayout(UICircleOfFifth* circle)
{
    LayoutBuilder build(circle);
    build.NoteAndDegreeRings(circle->displayScale, LayoutWrap12(circle->root), {1, 0.50f, 0.85f, true},
                             {2, 0.30f, 0.50f, false}, 0, 0);
}

void BuildChordRingLayout(UICircleOfFifth* circle)
{
    LayoutBuilder build(circle);
    for (int position = 0; position < 12; ++position)
    {
        const int pitch = LayoutWrap12(circle->root + 7 * position);
        build.ChordSector(position, pitch, {1, 0.60f, 0.85f, true}, false);
        build.ChordSector(position, pitch, {1, 0.35f, 0.59f, false}, true);
    }
    build.AddClosing(0.35f, 0.60f, 1);
}

void BuildRelativeMinorLayout(UICircleOfFifth* circle)
{
    LayoutBuilder build(circle);
    build.NoteAndDegreeRings(circle->displayScale, LayoutWrap12(circle->root), {1, 0.60f, 0.80f, true},
                             {2, 0.80f, 0.995f, false}, -1, -1);
    build.AddClosing(0.59f, 0.60f, build.KeyTonicDegreeKind());
    PrepareMinorScale(circle);
    build.NoteAndDegreeRings(circle->minorScale, LayoutWrap12(circle->root + 9), {3, 0.40f, 0.59f, true},
                             {4, 0.20f, 0.40f, false}, -1, -1);
}

void BuildChordRingRelativeMinorLayout(UICircleOfFifth* circle)
{
    LayoutBuilder build(circle);
    const int key = LayoutWrap12(circle->root);
    for (int position = 0; position < 12; ++position)
    {
        const int pitch = LayoutWrap12(key + 7 * position);
        build.ChordSector(position, pitch, {1, 0.60f, 0.80f, true}, false);
        build.DegreeSector(position, pitch, circle->displayScale, {2, 0.80f, 0.995f, false}, -1);
    }
    build.AddClosing(0.59f, 0.60f, build.KeyTonicDegreeKind());
    PrepareMinorScale(circle);
    const int minor = LayoutWrap12(key + 9);
    for (int position = 0; position < 12; ++position)
    {
        const int pitch = LayoutWrap12(minor + 7 * position);
        build.ChordSector(position, pitch, {3, 0.40f, 0.59f, false}, true);
        build.DegreeSector(position, pitch, circle->minorScale, {4, 0.20f, 0.40f, false}, -1);
    }
}
