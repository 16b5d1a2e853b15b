#pragma once

#include "framework/TArray.h"
#include "theory/GuitarFingering.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PFormattedText;

// A fretboard for one chord fingering: every position whose note is a chord tone is marked, the positions the
// fingering uses show their fret, and a click chooses a fret, opens or mutes a string. The strings are those
// of the program-wide guitar setup; of the chord the board knows only its pitch classes.
class UIGuitarTabView : public UIElement
{
public:
    // Shared by every fretboard: the distance between strings (the drawing's size unit, 0 unset), the frets
    // drawn, the two colour tokens and the marker and label colours.
    struct shared_values
    {
        float unit = 0;
        int16_t fretCount = 21;
        uint32_t backgroundToken = 0xF00000;
        uint32_t stringToken = 0xF30000;
        uint32_t markerColour = 0xFF000000;
        uint32_t labelColour = 0xFFFFFFFF;
    };
    static shared_values& Shared();
    static constexpr int16_t kFewestFrets = 5;
    static constexpr int16_t kMostFrets = 24;

    UIGuitarTabView();
    ~UIGuitarTabView() override;
    UIGuitarTabView(const UIGuitarTabView&) = delete;
    UIGuitarTabView& operator=(const UIGuitarTabView&) = delete;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* message) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void CalculateLimits() override;

    // After a change of the unit or the fret count: the geometry again, a relayout and a repaint.
    void Relayout();
    // The owner's "-" and "+": one fret fewer or more within 5 … 24, then the relayout.
    // The shared size as the editor's preferences keep it ("UIGuitarTabView_string_distance",
    // "UIGuitarTabView_to_fret"): read when a fretboard is made, written at every change, so a fretboard
    // opens as the user last left one, in this run and the next.
    static void LoadSharedSize();
    static void StoreSharedSize();
    void ShowFewerFrets();
    void ShowMoreFrets();

    // The string (0 the lowest) and fret (0 the open position) under a point; false off the board.
    bool HitTest(PPoint point, int* string, int* fret) const;
    // 0 not a chord tone, 1 a chord tone the fingering does not use, 2 used by the fingering.
    int PositionState(int string, int fret) const;
    // Where the marker of a position is centred.
    PPoint MarkerCentre(int string, int fret) const;

    TArray<int16_t> chordPitchClasses;
    guitar_fingering fingering;
    std::function<void(UIGuitarTabView*)> editCallback;
    // Sounds a clicked position (all notes off first); by default the current editor strums that one string.
    static std::function<void(int string, int fret)>& NotePreview();

    bool IsHovered() const { return fHover; }
    PPoint HoverPoint() const { return PPoint(fHoverX, fHoverY); }

private:
    void UpdateGeometry();
    bool IsChordTone(int note) const;
    int EntryOf(int string) const;
    void SetString(int string, int fret);
    float NutX() const { return fFrame.left + fLeftMargin; }
    float TopLine() const { return fFrame.top + fTopMargin; }
    float LineOf(int string) const;
    int Strings() const;

    float fFretWidth = 0;
    float fLeftMargin = 0, fTopMargin = 0, fRightMargin = 0, fBottomMargin = 0;
    std::unique_ptr<PFormattedText> fNames;
    std::unique_ptr<PFormattedText> fMarks;
    float fNamesUnit = -1;
    float fMarksUnit = -1;
    bool fHover = false;
    float fHoverX = 0, fHoverY = 0;
};
