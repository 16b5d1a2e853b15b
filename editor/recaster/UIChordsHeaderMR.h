#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <vector>

class BasicChord;
class MIDIRecasterContext;
class PFont;
class PhraseEditorElement2;
class UIChordController2;

// One chord of the recaster's chords: a box as long as the chord lasts holding its chord controller.
// Dragging an edge strip moves the change to the neighbour; Alt-click inside splits the chord at the pointer
// (on the snap); Alt-click on an edge strip joins it with that neighbour.
class UIChordBoxMR : public UIElement
{
public:
    static constexpr float kEdgeStrip = 8;

    UIChordBoxMR(MIDIRecasterContext* context, int32_t index, int32_t shortNames);

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    int32_t Index() const { return fIndex; }
    UIChordController2* Controller() const { return fController; }

private:
    MIDIRecasterContext* fContext = nullptr;
    int32_t fIndex = 0;
    UIChordController2* fController = nullptr;
};

// The row above the recaster's piano roll: the "CHORDS:" caption and one box per chord, each where the
// piano roll shows its ticks.
class UIChordsHeaderMR : public UIElement
{
public:
    UIChordsHeaderMR(MIDIRecasterContext* context, PhraseEditorElement2* roll);
    ~UIChordsHeaderMR() override;

    // Rebuilds the caption and the boxes from the context's chords.
    void Regenerate();
    void Draw(PDrawSurface* surface) override;
    // Places the caption over the roll's keyboard and each box over its chord's ticks.
    void Layout();
    // Places the caption in the layout pass (the timeline view asks once the roll is placed): its frame is
    // right before the row is first drawn.
    bool LayoutChildren(float width, float height) override;
    int32_t CountBoxes() const { return static_cast<int32_t>(fBoxes.size()); }
    UIChordBoxMR* BoxAt(int32_t index) const;
    float RowHeight() const { return fRowHeight; }
    // The edge after chord index dragged with the window's mouse tracking until the button is released. The
    // boxes are rebuilt at its end.
    void DragEdge(int32_t index);
    // Its steps: false when that edge cannot move (the last chord or beyond); the pointer at x gives the
    // left chord the ticks up to x on the snap; the end.
    bool BeginEdgeDrag(int32_t index);
    void DragEdgeTo(float x);
    void EndEdgeDrag();

private:
    // Where the caption ends: at the roll's note area, over the keyboard.
    float CaptionRight() const;
    void PlaceCaption(float captionRight);

    MIDIRecasterContext* fContext = nullptr;
    PhraseEditorElement2* fRoll = nullptr;
    float fRowHeight = 16;
    PFont* fCaptionFont = nullptr;
    std::vector<UIChordBoxMR*> fBoxes;
    float fEdgeLeftX = 0;
    int32_t fEdgeLastLength = -1;
};
