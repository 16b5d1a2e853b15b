#pragma once

#include "framework/PPoint.h"
#include "framework/PString.h"
#include "model/song/TimeSignature.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class SongFragment;
class UIButton;
class UIColorControl;
class UIString;
template <typename T> class UIValueSelector;

// The length text of a structure node: "(2 bars 1 beat)", or "(9 beats)" when only beats make sense.
PString FormatFragmentLength(int32_t length, TimeSignature signature, bool beatsOnly);
// The tempo and signature in force at a node, as the structure panels show them, with the node that sets
// them (null when the host or the built-in default gives the value).
float StructureTempoInForce(const SongFragment* fragment, const SongFragment** source);
TimeSignature StructureSignatureInForce(const SongFragment* fragment, const SongFragment** source);

// One node of the song structure (the composition, a part or a line) in the structure diagram: its name,
// colour, length and the settings it overrides, five action buttons while the pointer is over it, and a
// tooltip of the settings in force. It changes only the node's name, colour and (through its owner) length;
// everything else goes to the owner's callbacks, any of which may be left empty.
class UIStructureView : public UIElement
{
public:
    // Transit codes used only between structure views: a forced exit, and "forget the hovered view".
    static constexpr int32_t kForcedExit = -2;
    static constexpr int32_t kForgetHovered = -1;

    UIStructureView(SongFragment* fragment, SongFragment** selection);
    ~UIStructureView() override;

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void UpdateHelpText(PPoint point) override;

    // Re-reads the node's length after the owner changed it.
    void UpdateLengthDisplay();
    // The node's display name into the name label.
    void RefreshName();

    SongFragment* Fragment() const { return fFragment; }
    bool IsHovered() const { return fHovered; }
    // The one view whose buttons are shown; null when none. Window thread only.
    static UIStructureView* Hovered() { return sHovered; }

    std::function<void(SongFragment*)> onDoubleClick;
    std::function<void(SongFragment*)> onRename;
    std::function<void(SongFragment*, UIStructureView*, bool secondary)> onClick;
    std::function<void(SongFragment*, UIStructureView*)> onRemove;
    std::function<void(SongFragment*, UIStructureView*)> onDuplicate;
    std::function<void(SongFragment*, UIStructureView*)> onAddEmpty;
    std::function<void(SongFragment*, int32_t length)> onLength;
    std::function<void(SongFragment*, UIStructureView*, PPoint)> onActionsMenu;
    std::function<void(SongFragment*, UIStructureView*)> onSelectOnTimeline;

    // The parts, for tests and the diagram's owner.
    UIString* NameLabel() const { return fName; }
    UIString* LengthLabel() const { return fLengthLabel; }
    UIString* OverrideLine() const { return fOverrides; }
    UIValueSelector<int>* LengthSelector() const { return fLengthSelector; }
    UIColorControl* Swatch() const { return fSwatch; }
    // The action buttons exist from the view's first hover on; null before.
    UIButton* RemoveButton() const { return fRemove; }
    UIButton* AddEmptyButton() const { return fAddEmpty; }
    UIButton* DuplicateButton() const { return fDuplicate; }
    UIButton* SelectButton() const { return fSelect; }
    UIButton* ActionsButton() const { return fActions; }

    // The length selector's new value in quarter notes, as its change applies it.
    void LengthChosen(int32_t quarters);
    // The swatch's new colour, as its change applies it.
    void ColourChosen();
    // The rename editor's result.
    void RenameDone(const PString& text, bool accepted);

private:
    void OpenRenameEditor();
    void ShowButtons(bool show);
    void EnsureButtons();
    PString LengthText() const;
    PString OverrideText() const;
    bool StillInWindow(UIStructureView* view);

    SongFragment* fFragment;   // not owned
    SongFragment** fSelection; // not owned; may be null
    bool fHovered = false;
    // Lets a rename editor that outlives the view see that it went.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
    UIString* fName = nullptr;
    UIColorControl* fSwatch = nullptr;
    UIValueSelector<int>* fLengthSelector = nullptr;
    UIString* fLengthLabel = nullptr;
    UIString* fOverrides = nullptr;
    UIButton* fRemove = nullptr;
    UIButton* fAddEmpty = nullptr;
    UIButton* fDuplicate = nullptr;
    UIButton* fSelect = nullptr;
    UIButton* fActions = nullptr;
    UIElement* fRow = nullptr;
    float fButtonSize = 0;

    static UIStructureView* sHovered;
};
