#pragma once

#include "editor/timeline/UICurveEditor.h"
#include "framework/PRandom.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

class MIDICCCurveList;
class PhraseDef;
class PhraseEditorElement2;
class PhraseInstance;
class PhraseNoteEvent;
class PhraseNoteList;
class Track;
class UIButton;
class UIPopUp;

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

private:
    void WriteToolIntoCurves();
    void UpdateToolButtons();
    void RedrawLane();
    UIWindowBase* LaneWindow() const;
};
