#pragma once

#include "editor/inspectors/UIInspector.h"
#include "editor/timeline/TimelineSettings.h"
#include "editor/timeline/TransportState.h"
#include "framework/PString.h"
#include "model/song/TimeSignature.h"

#include <cstdint>
#include <functional>

class Song;
class SongFragment;
class TESKEditor;
class UICheckBox;
class UIElement;
class UIMenuField;
class UISliderControl;
class UITimecodeView2;
template <typename T> class UIUniversalControllerT;
template <typename T> class UIValueSelector;

// The inspector named "Timeline": it keeps the timeline settings (the two time formats, the timecode display
// and the ruler's options, in its context state so that they outlive the program) and the timeline range,
// shows them in its Properties view, and runs the timeline commands (four-character codes from its Actions
// view and the keyboard): moving the playback position and the range, and the song's time edits.
//
// Threads: the editor window's thread.
class UITimelineInspector : public UIInspector
{
public:
    UITimelineInspector(Context* parent, TESKEditor* editor);
    ~UITimelineInspector() override;

    // The range and whether it is enabled; SetRange enables it exactly when end > start.
    bool GetRange(int32_t* start, int32_t* end) const;
    void SetRange(int32_t start, int32_t end, bool broadcast);
    bool HasValidRange() const;

    // Rebuilds both views, under the panel window's lock when the panel has a window.
    void UpdateViews();
    void UpdateTimelinePropertiesView();
    void UpdateTimelineActionsView();

    bool MessageReceived(PMessage* message) override;

    // The count-in control chose bars: asks whether the content keeps its bar positions, then sets it.
    void OnCountInChanged(int32_t bars);
    void OnRuleLockChanged(bool locked);

    // The time signature in force for a fragment: its own when valid, the inherited one when it has the
    // external marker, else its parent's; the default signature at the top.
    static TimeSignature SignatureOf(const SongFragment* fragment);
    // The song's count-in in whole bars of the signature at its start, 0 to 2.
    static int32_t CountInBars(const Song& song);
    static int32_t TicksPerBarAtStart(const Song& song);

    TESKEditor* Editor() const { return fEditor; }
    TransportState& State() { return fState; }
    UIElement* PropertiesView() const { return fPropertiesView; }
    UIElement* ActionsView() const { return fActionsView; }

    TimelineSettings settings;
    int32_t insertLength = 1;
    int32_t playing = 0;
    // The Insert action's unit: 0 beats, 1 bars.
    int32_t insertUnit = 0;
    PString ruleSetName;
    // 0: the rule set follows the song structure; 1: the chosen set stays.
    int32_t ruleLock = 0;
    int32_t numberOfChords = 0;
    int32_t connectToPrevious = 1;
    int32_t connectToNext = 0;
    float diversity = 0;
    int32_t allowReturning = 1;
    float viewMargin;

    UIValueSelector<int>* insertLengthSelector = nullptr;
    UIUniversalControllerT<int>* countInSelector = nullptr;
    UIMenuField* ruleSetMenu = nullptr;
    UISliderControl* chordCountSlider = nullptr;
    UISliderControl* diversitySlider = nullptr;
    UICheckBox* allowReturnCheckBox = nullptr;
    UICheckBox* connectPreviousCheckBox = nullptr;
    UICheckBox* connectNextCheckBox = nullptr;
    UITimecodeView2* primaryTimeView = nullptr;
    UITimecodeView2* secondaryTimeView = nullptr;

    // Answers "keep the content at its bar positions?" for a count-in change; without it the window asks.
    std::function<bool()> answerCountInQuestion;

private:
    int32_t Position() const;
    // Moves the playback position (held at the song's bounds) and announces it.
    void SetTimelinePosition(int32_t tick);
    void Broadcast(const char* name, bool includeSelf);
    void MoveRange(uint32_t code);
    void RangeChangedByView();
    void ReadRuleSetFromStructure(int32_t tick);
    void FillRuleSetMenu();
    bool HandleOption(PMessage* message);
    void HandleNotification(PMessage* message);
    void OpenPanel(PMessage* message);
    void ShowAgainInPlace();
    UIElement* LabelledRow(const char* label, UIElement* control, float labelWidth);
    UIElement* BuildPropertiesContent();
    void BuildProgressionBlock(UIElement* view, int32_t start, int32_t end);

    // The song edits (TimelineEditCommands.cpp); each true when it handled the code.
    bool HandleEditCommand(uint32_t code);
    void RangeEdit(uint32_t code);
    void Paste(bool overwrite);
    void Split(uint32_t code);
    void InsertTime(uint32_t code);
    void GenerateProgression();
    // The broadcasts after a song edit, then the undo step with its label (none when null).
    void AfterSongEdit(const char* status);

    TESKEditor* fEditor; // not owned
    TransportState fState;
    UIElement* fPropertiesView = nullptr;
    UIElement* fActionsView = nullptr;
    int32_t fRuleTick = 0;
};

// Fills the editor window's timeline-inspector slot: the inspector becomes a child of the editor's bus
// context, where the other panels find it by its name.
void RegisterTimelineInspector(TESKEditor& editor);
// The timeline inspector below the editor's bus context; null before it is built.
UITimelineInspector* FindTimelineInspector(TESKEditor& editor);
