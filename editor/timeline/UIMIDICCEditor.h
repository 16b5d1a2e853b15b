#pragma once

#include "editor/timeline/UICurveEditor.h"
#include "framework/PRandom.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class MIDICCCurveList;
class PhraseDef;
class PhraseEditorElement2;
class PhraseInstance;
class PhraseNoteEvent;
class PhraseNoteList;
class Track;
class UIButton;
class UIPopUp;

// The short label of a controller's button: "CC 3" for an undefined one, the name after the colon for the
// other control changes (" Volume"), the whole name otherwise.
PString ShortControllerLabel(int controller);
// Refills the pop-up with the controllers a lane can add, marking those the list holds; the choice goes to
// chosen (the track inspector's own menu).
void PrepareAddRemoveCCMenu(UIPopUp* popUp, MIDICCCurveList* list, std::function<void(uint8_t)> chosen);
// Gives the curve another event placement (a density, or 128 for the point-by-point events the curve's
// rendering gives now); the caller holds what guards the curve.
void SwitchCurveEventPlacement(MIDICCCurve* curve, uint8_t density);

// The controller lane under a piano roll: decides which controller of its owner (a track, a phrase, a note
// or one standalone curve) is edited, finds or creates that controller's curve, keeps the edit tool and
// writes it into every curve it hands its curve editor, runs the clipboard commands, draws the value axis
// and reports each change.
class UIMIDICCEditor : public UIElement
{
public:
    explicit UIMIDICCEditor(bool hasTopMenu);
    ~UIMIDICCEditor() override;

    void Draw(PDrawSurface* surface) override;
    // The lane keeps the height it is given, and grows past it only as far as its menu's lines and a
    // strip of curve below them need.
    void CalculateGroupLimits() override;

    void SetParent(PhraseEditorElement2* pianoRoll);
    void SetTrack(Track* track);
    void SetCurve(MIDICCCurve* curve);
    void RefreshPhrase();
    void LoadTrackCurve(bool unbindPhrase);
    void LoadPhraseCurve(bool rebuild, bool selectAll);
    void LoadNoteCurve(bool selectAll);
    void SelectController(uint8_t controller);
    MIDICCCurveList* CreateCurveList();
    void SetAxisWidth(float width);
    void ForwardMouseDown(PPoint where, int buttons, int clicks, int modifiers);

    // The list the current owner's curves live in, and the edited curve, by the binding rule.
    MIDICCCurveList* CurrentCurveList() const;
    MIDICCCurve* EditedCurve() const;

    // Commands.
    void SetTool(CurveTool tool);
    void EraseAllPoints();
    void CopySelection();
    void PasteAtCurrentTime();
    void RemoveSelection();
    void SelectAllPoints();
    void InsertCurve(const MIDICCCurve& preset);
    int32_t CurrentTime() const;
    static CurveTool FixedPositionTool(CurveTool tool);

    // The curve editor's change notification.
    void CurveChanged(UICurveEditor* editor, bool running);

    // Menus (LaneEditorMenus.cpp).
    void UpdateTopMenu();
    UIElement* GenerateToolSelectorMenu(int pointIndex);
    UIPopUp* PrepareEventPlacementMenu(MIDICCCurve* curve);
    UIPopUp* PrepareAddRemoveCCMenu(MIDICCCurveList* list, std::function<MIDICCCurveList*()> makeList);
    // What choosing a density in the event placement menu does.
    void SwitchEventPlacement(MIDICCCurve* curve, uint8_t density);
    // What choosing a controller in the add/remove menu does.
    void ToggleController(MIDICCCurveList* list, std::function<MIDICCCurveList*()> makeList,
                          uint8_t controller);

    void AskNameAndGroupFromUser(const char* title, const char* name, const char* group,
                                 std::function<void(const char* name, const char* group)> done);
    void AskToRemoveController(MIDICCCurveList* list, UIButton* button);
    void RemoveController(MIDICCCurveList* list);
    void SaveSelectionFromMenu();
    void OpenFunctionGenerator(const PRect& anchor, int32_t side);
    UIWindowBase* LaneWindowForMenus() const;

    // The function generator (FunctionGenerator.cpp).
    UIElement* PrepareFunctionGeneratorElement();
    void FunctionGeneratorSet();
    void FunctionGeneratorReplace();
    void FunctionGeneratorReset();

    bool modified = false;
    Track* track = nullptr;
    PhraseInstance* phraseInstance = nullptr;
    PhraseNoteList* phraseNotes = nullptr;
    PhraseDef* phrase = nullptr;
    PhraseNoteEvent* note = nullptr;
    PhraseEditorElement2* pianoRoll = nullptr;
    CurveTool tool = curve_tool::kArrow;
    uint8_t controller = 129;
    UICurveEditor* curveEditor = nullptr;
    MIDICCCurve* trackCurve = nullptr;
    MIDICCCurve* phraseCurve = nullptr;
    MIDICCCurve* noteCurve = nullptr;
    UIButton* arrowButton = nullptr;
    UIButton* paintButton = nullptr;
    UIButton* eraserButton = nullptr;
    float axisWidth = 32;
    bool hasTopMenu = false;
    UIElement* topMenu = nullptr;
    UIButton* removeButton = nullptr;
    RandomState randomState;
    std::function<void(uint8_t, bool)> onChange;
    bool perNoteVelocity = false;
    bool showAxisLabels = true;
    // The play position the embedder keeps for paste and inserts (the piano roll's or the song view's).
    std::function<int32_t()> currentTime;
    // The timeline's selected range, when one is active (the function generator's "Timeline selection").
    std::function<bool(int32_t* start, int32_t* end)> timelineSelection;
    // Asks the removal question and answers whether the user said yes; unset, the window asks.
    std::function<bool(const char* caption, const char* text)> confirm;
    // The text of the last removal question.
    PString lastQuestion;
    // The main editor's "default_paint_tool" setting, when the editor is there.
    std::function<CurveTool()> defaultPaintTool;

    void UpdateToolButtons();
    void RedrawLane();
    UIWindowBase* LaneWindow() const;

private:
    void WriteToolIntoCurves();

    // The bound note's velocity as one point, made here while controller 129 edits a note.
    std::unique_ptr<MIDICCCurve> fNoteVelocityCurve;
};
