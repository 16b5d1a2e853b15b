#pragma once

#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFont;
class PFormattedText;

// One sector (or full ring) of the circle's picture, kept between repaints. Angles are radians
// counter-clockwise from 3 o'clock with y pointing up; the radii are fractions of the widget's radius.
struct circle_arc_rendering
{
    uint32_t colour = 0;
    float startAngle = 0;
    float endAngle = 6.28318530718f; // may pass 2 pi for a sector across 3 o'clock
    float innerRadius = 0;
    float outerRadius = 1;
    PRect bounds{0, 0, -1, -1}; // what painting scans and hovering repaints; empty: never painted
    int16_t pitchClass = 0;
    int8_t chordKind = 0; // 0 major, 1 minor, 2 diminished, 3 augmented; negative: clicks pass
    PString label;
    PFont* font = nullptr; // one of the widget's fonts, not owned
    uint32_t textColour = 0xFFFFFFFF;
    // 0 closing record, 1 key notes or major chords, 2 key degrees, 3 relative-minor notes or chords, 4 its
    // degrees.
    int32_t ring = 1;
    bool hovered = false;
};

// A circle of fifths: the key's root at the top, the other roots following by fifths clockwise, in one of
// four arrangements of key notes, degrees, chord rings and the relative minor's rings. The picture is a
// retained list of sector records rebuilt only when something changes it; a click hands the clicked chord and
// the scale of its ring to the host. The circle sits in the top-left corner of the frame; a host sizes it to
// twice the radius.
class UICircleOfFifth : public UIElement
{
public:
    UICircleOfFifth();
    ~UICircleOfFifth() override;
    UICircleOfFifth(const UICircleOfFifth&) = delete;
    UICircleOfFifth& operator=(const UICircleOfFifth&) = delete;

    // Each setter marks the picture for a rebuild and repaints.
    void SetMode(int modeIndex);
    void SetRoot(int16_t newRoot);
    void SetKey(int pitchClass) { SetRoot(static_cast<int16_t>(pitchClass)); }
    void SetUseFlats(bool flats);
    // Copies the scale and takes its church mode (1 when it is none of the seven).
    void SetScale(const Scale& scale);
    void SetScale(const Scale* scale) { SetScale(scale != nullptr ? *scale : Scale()); }
    void SetChord(const BasicChord& newChord);
    void SetChord(const BasicChord* newChord) { SetChord(newChord != nullptr ? *newChord : BasicChord()); }
    // For hosts that changed an option field directly.
    void MarkDirty();

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint point) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* message) override;
    // Fixed at twice the radius, unless the radius follows the frame.
    void CalculateLimits() override;

    // Draw's first two steps: notes a frame change and rebuilds the records when they are stale.
    void UpdateArcs();
    // The record under a point in window coordinates, in list order; null when none.
    circle_arc_rendering* FindArcAt(PPoint point) const;
    // The point at a radius fraction and an angle, in window coordinates.
    PPoint PolarToPoint(float fraction, float angle) const;
    PPoint Centre() const;
    // The fill and text colours of a sector: note and chord sectors are strong, degree sectors weak.
    void GetSectorColour(bool strong, int position, uint8_t flags, bool selected, uint32_t* fill,
                         uint32_t* text) const;
    int RebuildCount() const { return fRebuildCount; }

    bool autoRadius = false;
    uint8_t edgeBlendMode = 1;
    int32_t mode = 1;
    int16_t root = 0;
    float radius = 100;
    bool useFlats = true;
    bool showParallelMinor = true;
    bool showMajorMinorRings = false;
    // 0 grey, 1 tonality, 2 rainbow, 3 distance from the tonal centre.
    int32_t colourScheme = 0;
    BasicChord chordAsDegree;
    BasicChord chord;
    Scale givenScale;
    Scale displayScale;
    Scale minorScale;
    std::function<void(UICircleOfFifth*, BasicChord*, Scale*, int modifiers, int buttons)> chordCallback;
    std::function<void(UICircleOfFifth*)> mouseUpCallback;
    bool dirty = true;
    PRect cachedFrame{0, 0, 0, 0};
    TObjectList<circle_arc_rendering*> arcs{true};
    circle_arc_rendering* hoveredArc = nullptr;
    PFont* largeFont = nullptr;
    PFont* smallFont = nullptr;

private:
    void PaintArc(PDrawSurface* surface, const circle_arc_rendering* arc);
    void RepaintAround(const circle_arc_rendering* arc);
    void Changed();

    std::unique_ptr<PFormattedText> fLabel;
    int fRebuildCount = 0;
};

// The four arrangements; each replaces the widget's records (clearing the hovered one) and sets minorScale
// where it uses one.
void BuildPlainLayout(UICircleOfFifth* circle);
void BuildChordRingLayout(UICircleOfFifth* circle);
void BuildRelativeMinorLayout(UICircleOfFifth* circle);
void BuildChordRingRelativeMinorLayout(UICircleOfFifth* circle);
