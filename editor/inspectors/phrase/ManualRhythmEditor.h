#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class Context;
class PhraseController;
class PhraseEditorElement2;
class PhraseInstance;
class UIButton;
class UIMIDICCEditor;
template <typename T> class UIUniversalController2T;

// A rhythm drawn by hand ("Manual Editing"): the snap and grid choices, the hits with their lengths (drawn,
// moved, stretched, split, removed and accented in a rhythm editor), their velocities in a "Velocity" lane
// below, and "Preview". It works on a copy of the rhythm generator; after every edit of the hits or of the
// velocities the owner gets the drawn rhythm.
//
// Lives on the window's thread.
class ManualRhythmEditor : public UIElement
{
public:
    using changed_function = std::function<void(const PhraseController& rhythm)>;

    // rhythm: a "Manual Editing" controller (any other controller is shown with its own rhythm, empty when it
    // has none). length: the ticks the pattern spans (its resolved or positive length takes precedence).
    // snap, grid: the settings the selectors edit and that outlive the editor (null: the editor's own; a
    // grid of 0 follows the snap). previewTarget: where "Preview" sends 'prRh' (nothing without one).
    ManualRhythmEditor(const PhraseController& rhythm, int32_t length, int32_t* snap, int32_t* grid,
                       Context* previewTarget, changed_function changed);
    ~ManualRhythmEditor() override;

    PhraseEditorElement2* Editor() const { return fEditor; }
    UIMIDICCEditor* VelocityLane() const { return fVelocity; }
    UIButton* PreviewButton() const { return fPreview; }
    // The phrase the editor draws: its rhythm generator holds the drawn hits.
    PhraseInstance* EditedRhythm() const { return fPhrase; }
    const PhraseController& Rhythm() const;

    // What the editor and the lane call after an edit: the owner gets the drawn rhythm; after an edit of the
    // hits the lane is bound to the new list (its points refer to the hits).
    void Commit(bool hitsChanged);
    // The snap and grid choices as the selectors make them.
    void SetSnap(int32_t ticks);
    void SetGrid(int32_t ticks);
    int32_t Snap() const { return *fSnap; }
    int32_t Grid() const { return *fGrid; }
    // The ticks the editor snaps to and draws its grid at for the settings (a grid of 0 follows the snap).
    static int32_t GridTicks(int32_t snap, int32_t grid) { return grid != 0 ? grid : snap; }

private:
    void BindVelocityLane();

    PhraseEditorElement2* fEditor = nullptr;
    PhraseInstance* fPhrase = nullptr; // the editor owns it
    UIMIDICCEditor* fVelocity = nullptr;
    UIButton* fPreview = nullptr;
    UIUniversalController2T<int>* fSnapSelector = nullptr;
    UIUniversalController2T<int>* fGridSelector = nullptr;
    int32_t fOwnSnap = 64;
    int32_t fOwnGrid = 0;
    int32_t* fSnap = &fOwnSnap;
    int32_t* fGrid = &fOwnGrid;
    changed_function fChanged;
    // Goes with the editor: an accent popup still open then leaves it alone.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
};
