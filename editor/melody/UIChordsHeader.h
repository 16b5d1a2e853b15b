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
    int32_t Index() const { return fIndex; }
    UIChordController2* Editor() const { return fEditor; }

    std::function<void(int32_t index)> chordChanged;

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

private:
    MelodyEditorContext* fContext = nullptr;
    UIMelodyEditorHeader* fGrid = nullptr;
    float fCaptionWidth = 0;
    float fRowHeight = 16;
    PFont* fCaptionFont = nullptr;
    std::vector<UIChordBox*> fBoxes;
};
