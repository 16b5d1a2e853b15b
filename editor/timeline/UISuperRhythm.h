#pragma once

#include "model/curves/MIDICCCurve.h"
#include "ui/controls/UIAction.h"
#include "ui/toolkit/UIElement.h"
#include "ui/widgets/SuperRhythmEditing.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PhraseEditorElement2;
class SuperRhythm;
class UIButton;
class UIMIDICCEditor;
class UISliderControl2;
class UIString;
template <typename T> class UIUniversalControllerT;
template <typename T> class UIUniversalController2T;

// The editor of a Rhythm Lab super rhythm: three rhythms drawn as curve lanes (accents, weights, timing or
// note lengths of their notes), the two operators that combine them, the combined result in a lane of its
// own, the expectedness that reshapes the weights and the note count the generator draws.
//
// The record is the caller's. Every change the user makes calls the change function, which regenerates the
// inspected phrase and records the undo step; NewSeedAsked() says whether the change was "Regenerate!".
class UISuperRhythm : public UIElement
{
public:
    UISuperRhythm(SuperRhythm* record, std::function<void(UISuperRhythm*)> changed);
    ~UISuperRhythm() override;

    // The operator menu for operator 0 or 1, whose button is given.
    UIElement* PrepareOperatorMenu(int which, UIButton* button);
    void UpdateRhythmEditor();
    void UpdateResult(bool regenerate);
    void UpdateOperatorButton(int which, UIButton* button);

    // What the user does, for the buttons, menus and sliders (and tests).
    void SelectRhythm(int rhythm);
    void ChooseDisplayMode(int mode);
    void ChooseOperator(int which, uint8_t value);
    void ChoosePreset(const struct RhythmLabPreset& preset);
    // The presets pop-up: every preset in table order, the families apart (item code = table index + 1).
    static void FillPresetMenu(class UIPopUp& popUp);
    bool DropPhrase(const class PhraseNoteList& notes);
    void ExpectednessChanged(ui_action action);
    void NoteCountChanged(ui_action action);
    void ResetExpectedness();

    bool NewSeedAsked() const { return fNewSeed; }
    SuperRhythmEditing& Editing() { return fEditing; }
    const MIDICCCurve& RhythmCurve() const { return fRhythmCurve; }
    const MIDICCCurve& ResultCurve() const { return fResultCurve; }
    const MIDICCCurve& FinalWeightsCurve() const { return fFinalCurve; }

    // The colours of rhythms 1 to 3 (and two more), recomputed by every editor made.
    static const std::array<uint32_t, 5>& Colours();
    // Process-wide snap and grid of every super-rhythm editor (a grid of 0 follows the snap).
    static int32_t& SnapValue();
    static int32_t& GridValue();

    PhraseEditorElement2* pianoRoll = nullptr;
    UIMIDICCEditor* rhythmLane = nullptr;
    UIMIDICCEditor* resultLane = nullptr;
    UIUniversalControllerT<signed char>* displayModeControl = nullptr;
    UIUniversalController2T<int>* snapSelector = nullptr;
    UIUniversalController2T<int>* gridSelector = nullptr;
    UIButton* presetsButton = nullptr;
    std::array<UIButton*, 3> rhythmButtons{};
    std::array<UIButton*, 2> operatorButtons{};
    UIString* warning = nullptr;
    UISliderControl2* expectednessSlider = nullptr;
    UISliderControl2* noteCountSlider = nullptr;
    uint32_t operatorMenuLayer = 0;
    // The window the operator menu opened in (the editor may already be out of it when it goes).
    class UIWindowBase* operatorMenuWindow = nullptr;

private:
    void BuildTopRow();
    void BuildRhythmRow();
    void BuildSliderRows();
    // Points of a note list as a curve; bound to one rhythm (its notes) or to the result.
    void FillCurve(MIDICCCurve& curve, const std::vector<rhythm_curve_point>& points, bool boundToRhythm,
                   int mode);
    void RhythmCurveChanged(bool running);
    void ResultCurveChanged(bool running);
    void ShowCurve(UIMIDICCEditor* lane, MIDICCCurve* curve, int mode);
    void FillFinalWeights();
    UIMIDICCEditor* FinalWeightsLane() const;
    void Changed(bool newSeed);
    void SnapChanged();
    void GridChanged();

    SuperRhythm* fRecord;
    std::function<void(UISuperRhythm*)> fChanged;
    SuperRhythmEditing fEditing;
    MIDICCCurve fRhythmCurve{255};
    MIDICCCurve fResultCurve{255};
    MIDICCCurve fFinalCurve{255};
    // The points the lanes show, with the quantities their curve points do not carry.
    std::vector<rhythm_curve_point> fRhythmPoints;
    std::vector<rhythm_curve_point> fResultPoints;
    signed char fDisplayMode = 0;
    bool fNewSeed = false;
    // Whether a curve is being filled (its lane's change callback is not a user's edit then).
    bool fFilling = false;
};
