#pragma once

#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFormattedText;

// A circle of fifths: the key's root at the top, the other roots following by fifths clockwise, an outer
// ring of major chords and an inner ring of their relative minors. The chords of the key's mode are shown
// strong, the current chord highlighted; a click hands the sector's chord and the scale it belongs to to the
// host.
class UICircleOfFifth : public UIElement
{
public:
    // Ring fractions of the radius: the outer ring of major chords, the inner one of minor chords, the hub.
    static constexpr float kOuterEdge = 1.0f;
    static constexpr float kMajorInner = 0.68f;
    static constexpr float kMinorInner = 0.38f;

    explicit UICircleOfFifth(float radius);
    ~UICircleOfFifth() override;

    // The church mode (0 Major/Ionian … 6 Locrian) on the circle's key.
    void SetMode(int modeIndex);
    void SetUseFlats(bool flats);
    void SetKey(int pitchClass);
    void SetChord(const BasicChord* chord);
    // The scale's root becomes the key, its mode index the mode (1 when it is no church mode).
    void SetScale(const Scale* scale);
    const Scale& DisplayScale() const { return displayScale; }

    // The sector under a point relative to the circle's top-left corner: its root and kind (0 major,
    // 1 minor); false outside the rings.
    bool HitTest(PPoint local, int* pitchClass, int* kind) const;
    // The chord a sector stands for, with an absolute root.
    static BasicChord SectorChord(int pitchClass, int kind);
    // Where a sector's middle lies, relative to the top-left corner.
    PPoint SectorCentre(int pitchClass, int kind) const;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseUp(PPoint point) override;
    void CalculateLimits() override;

    int32_t mode = 1;
    int16_t root = 0;
    float radius = 100;
    bool useFlats = true;
    bool showParallelMinor = true;
    bool showMajorMinorRings = false;
    // 0 grey, 1 tonality, 2 rainbow, 3 distance from the tonal centre.
    int32_t colourScheme = 0;
    BasicChord chord;
    Scale givenScale;
    Scale displayScale;
    std::function<void(UICircleOfFifth*, BasicChord*, Scale*, int modifiers, int buttons)> chordCallback;
    std::function<void(UICircleOfFifth*)> mouseUpCallback;

private:
    void RebuildDisplayScale();
    // The position (0 at the top, clockwise) of a root on the circle.
    int PositionOf(int pitchClass) const;
    uint32_t SectorColour(int pitchClass, int kind, bool inKey) const;
    std::unique_ptr<PFormattedText> fLabel;
};
