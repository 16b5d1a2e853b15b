#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <vector>

class ChordProgression;
class MelodyEditorContext;
class PFont;
class Scale;
class UIChordController2;
class UIMelodyEditorHeader;

// One chord of the melody editor's chords track: a box as long as the chord lasts holding its chord editor.
// An edit of the chord keeps its place and length.
class UIChordBox : public UIElement
{
public:
    UIChordBox(ChordProgression* progression, int32_t index, Scale* scale, int32_t shortNames);

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged) override;
    void UpdateHelpText(PPoint point) override;
    int32_t Index() const { return fIndex; }
    UIChordController2* Editor() const { return fEditor; }

    std::function<void(int32_t index)> chordChanged;
    // The row that edits the chords track through this box.
    UIChordsHeader* row = nullptr;

private:
    ChordProgression* fProgression = nullptr;
    int32_t fIndex = 0;
    UIChordController2* fEditor = nullptr;
};

// The chords row under the section grid: the "CHORDS:" caption and one box per chord of the chords track, on
// the grid's horizontal scale. Shown while the chords track is on.
class UIChordsHeader : public UIElement
{
public:
    UIChordsHeader(MelodyEditorContext* context, UIMelodyEditorHeader* grid, float captionWidth);
    ~UIChordsHeader() override;

    // Rebuilds the boxes from the chords track (fitted to the melody's length first).
    void Regenerate();
    void Draw(PDrawSurface* surface) override;
    // Places the boxes on the grid's scale.
    void Layout();
    int32_t CountBoxes() const { return static_cast<int32_t>(fBoxes.size()); }
    UIChordBox* BoxAt(int32_t index) const;
    float RowHeight() const { return fRowHeight; }

    // ---- edits of the chords track through its boxes (MelodyChordRowEdits.cpp). Every edit keeps the
    // track's total length; a finished one re-renders the melody over the new chords with an undo step and
    // rebuilds both rows (the pressed box among them: nothing of it is used after).
    static constexpr float kEdgeZone = 8.0f;
    static constexpr int kAltKey = 0x4;
    // +1 over a box's right boundary, -1 over its left one, else 0 (the row's two ends are no boundaries).
    int32_t BoundaryAt(int32_t box, PPoint point) const;
    // A press on a box: a boundary drags (Alt joins the two chords there); Alt elsewhere splits the chord at
    // the snapped tick, or joins it into a neighbour at or past its ends.
    void BoxPress(int32_t box, PPoint point, int modifiers);
    // The boundary drag after chord index, measured from the left box's left edge.
    bool ResizeBegin(int32_t chord, float leftBoxLeft);
    void ResizeTo(float x);
    void ResizeEnd();
    // The Alt-click inside a box at x; whether the chords changed.
    bool AltClick(int32_t box, float x);
    bool JoinWithNext(int32_t chord);

private:
    void BoxesChanged();

    MelodyEditorContext* fContext = nullptr;
    UIMelodyEditorHeader* fGrid = nullptr;
    float fCaptionWidth = 0;
    float fRowHeight = 16;
    PFont* fCaptionFont = nullptr;
    std::vector<UIChordBox*> fBoxes;
    struct resize_drag
    {
        int32_t chord = -1;
        float left = 0;
        int32_t first = 0; // the two lengths at the press
        int32_t second = 0;
    } fResize;
};
