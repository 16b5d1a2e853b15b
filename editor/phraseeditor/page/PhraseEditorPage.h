#pragma once

#include "editor/LiveTakeRecorder.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "model/song/TimeSignature.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct AIMIDIEvent;
class DatabaseRecord;
struct MIDIGenParameters;
class Instrument;
class RTSongRendererHandler;
class PhraseDef;
class PhraseEditHistory;
class PhraseEditorElement2;
class PhraseInstance;
class PMessage;
class RTMidiEventHandler;
struct RecordedMIDIEvent;
class Song;
class SongFragment;
class TESKEditor;
class Track;
class UIButton;
class UIChordController2;
class UIElement;
class UIMIDICCEditor;
class UIMetronomeInspectorPE;
class UINoteInspector;
class UIScaleController2;
class UITempoController2;
class UITextControl;
class UITimelineView;
class UIElementWindow;
class UIWindowBase;
template <typename T> class UIValueSelector;
template <typename T> class UIUniversalController2T;

// The "Phrase Editor" page: one phrase worked on outside the arrangement. The edited phrase itself is the
// editor's (its phrase history holds it and the page's undo states); the page keeps where the phrase came
// from, the working instance the piano roll edits, the harmony it is heard in and its widgets.
//
// Everything runs on the editor window's thread.
class PhraseEditorPage : public Context
{
public:
    static constexpr const char* kContextName = "phraseeditor";
    static constexpr int32_t kNewPhraseLength = 1024;
    // No song position gives the page its harmony.
    static constexpr int32_t kNoHarmonyPosition = -1000;

    explicit PhraseEditorPage(Context* parent, TESKEditor& editor);
    ~PhraseEditorPage() override;

    // 'EdPh' ("instance", "track", "fragment": a phrase of the arrangement to open, from the song view) and
    // 'EdRe' ("phrase", "source": the rendered notes of a phrase, for the phrase inspector) and 'EdLi'
    // ("record": a record of the phrase or rhythm library, from the browsers).
    bool MessageReceived(PMessage* message) override;

    // ---- the page (PhraseEditorPage.cpp)
    // Builds the page for the song's harmony and ends in ResetPhraseEditor. Without a song fragment to take
    // the harmony from, the page stops after the toolbar's first buttons.
    UIElement* GeneratePhraseEditorPanel(Song* song);
    UIElement* Panel() const { return fPanel; }

    // ---- state (PhraseEditorPageState.cpp)
    void ResetPhraseEditor();
    void ReloadPhraseEditor();
    void RefreshPhraseEditorHarmony();
    void ShowPhraseEditorCCLane(bool show);
    // The Length field's value in beats of the page signature.
    void SetPhraseLengthInBeats(int32_t beats);
    // '_PEl': the field shows the length without changing the phrase.
    void ShowPhraseLength(int32_t ticks);
    // The working notes become the working definition's notes (a generated phrase is only marked).
    void CommitWorkingNotes();
    void ResetPhraseEditorHistory(bool empty);
    void StorePhraseEditorStep();
    void PhraseEditorUndo();
    void PhraseEditorRedo();
    void UpdatePhraseEditorUndoButtons();
    // Undo and Redo keep their pressed look this long after a click (µs).
    static constexpr uint64_t kHistoryPressedLook = 200000;
    // The pressed look of Undo or Redo for a moment after its step, by the window's timer.
    void HoldPressedLook(UIButton* button);
    // What the piano roll reports: any edit (slot 9), a drag that ended (slot 8), a selection change.
    void AfterPianoRollEdit(bool storeStep);
    void SelectionFollowUp(int index);

    // ---- note tools (PhraseEditorPageTools.cpp)
    void SelectNotesByMenuCode(uint32_t code);
    void ChangeNoteMapping(int32_t kind);
    void MirrorSelectionHorizontally();
    void MirrorSelectionVertically(bool chromatic);
    void AutoSelectAfterSelectionChange();
    // One wheel step of the three drag tools (the pressed look is the button's).
    void WheelTranspose(int direction, bool chromatic);
    void WheelVelocity(int direction);
    void WheelLength(int direction);
    void SetTargetVelocitiesTo100();
    void SetTargetLengthsToMaximum();
    // The end of every tool: pitches resolved again, the piano roll redrawn and told.
    void RefreshAfterTool(bool velocities);
    // The chord the tools work a note's pitch out in and describe it against: the working chord voiced as
    // the page sounds it, in the inversion led from the song's chord before while the phrase's lock is on.
    BasicChord ToolChord() const;

    // ---- applying, adding and saving (PhraseEditorPageSaving.cpp). Each returns the text it showed (null
    // when it succeeded silently).
    const char* ApplyChanges();
    const char* AddToComposition();
    const char* AddToClipboard();
    const char* SaveAs();

    // ---- "Sync to DAW playback" (PhraseEditorPageHostSync.cpp): the renderer the host's transport drives
    // plays the page's phrase, in a song of its own with the page's harmony, tempo and metronome, in place
    // of the composition; an edit reaches it at once. Off again, it plays the composition (not restarted).
    // A local preview suspends it until the preview ends.
    void SyncWithHost(bool on);
    bool IsSyncedWithHost() const { return fHostSync; }

    // ---- preview (PhraseEditorPagePreview.cpp)
    // 'PE>>': starts the preview, or stops it when it plays.
    void TogglePreview();
    bool IsPreviewPlaying() const;
    // False when no preview was running.
    bool StopPreview();
    // The preview's end (from the renderer's side, on a thread of its own): the ruler stops following it
    // and goes back to the start.
    // Puts the ruler back after a preview ends; called on a thread of its own, it waits for the window's
    // lock and gives up when the page's panel has gone with its window.
    void PreviewEnded();
    bool IsRulerFollowingPreview() const { return fFollowingPreview; }
    // The editor's phrase editor metronome, whose clicks the preview plays along (null when it has none).
    UIMetronomeInspectorPE* Metronome() const;
    // The hub's key of the page's preview renderer: the Preview button.
    void* PreviewKey() const
    {
        return fPreviewButton != nullptr ? static_cast<void*>(fPreviewButton) : (void*)this;
    }
    // Where the preview sounds; tests give their own. Unset: the editor's instrument for the preview choice.
    std::function<const Instrument*()> previewInstrument;

    // ---- recording from the MIDI input (PhraseEditorPageRecording.cpp)
    // Record on: the take starts with the first key press and ends 3 s after the last key went up (10 s
    // without anything played: nothing is recorded). Record off ends the take and commits what was played.
    void SetRecording(bool on);
    bool IsRecordingArmed() const { return fTake.IsArmed(); }
    // A note on or off of the running take (milliseconds since its first event), shown at once.
    void RecordedNoteEvent(int32_t time, uint32_t message);
    // The hub ended the take by itself.
    void RecordingEnded();
    // The take replaces the edited phrase; "No notes were recorded." without one.
    void CommitRecording(const std::vector<RecordedMIDIEvent>& events);
    // The working instance's definition becomes the edited phrase: one page undo step, the page reloaded.
    void CommitPhraseEditorInstance();
    // Where the hub's threads hand the take's notes and its end (any thread); unset, to the editor's window.
    std::function<void(const PMessage&)> postFromHub;
    // The tick the running take starts at: the ruler's cursor when Record went on.
    int32_t recordStartTick = 0;

    // Palette: the Chord Selector opens with its "Preview Phrase Editor" target, where a clicked chord plays
    // the edited phrase over it. False when no Chord Selector took the command.
    bool OpenChordSelectorForPreview();

    // ---- playback options (PhraseEditorPagePlaybackOptions.cpp)
    // The panel of a right click on Preview: the instrument the preview plays through.
    UIElement* PreparePlaybackOptionsMenu();

    // ---- display options (PhraseEditorPageDisplayOptions.cpp)
    // The panel of the gear button: each choice goes into the editor's options and the piano roll at once.
    UIElement* PreparePhraseEditorOptionsMenu();
    // "Insert 1/4" moves every note one beat of the page signature later and makes the phrase that much
    // longer; "Remove 1/4" moves them a quarter note earlier and shortens it (not below a quarter note).
    void ShiftPhraseStart(bool insert);

    // ---- drag-out (PhraseEditorPageDragOut.cpp)
    // Writes "PhraseDrag.mid" into a new drag folder; its path, or empty when it could not be written.
    std::string WritePhraseDragFile();
    // Starts a drag of that file out of the window; "MIDI drag failed" when it could not be written.
    bool StartPhraseDrag(UIElementWindow* window);

    // ---- the local model (PhraseEditorPageAI.cpp)
    // "AI suggestions": without the model, the settings and where to install it; a left click opens the
    // generator options above "Create/Continue"; Ctrl (or another button) runs again with the last ones.
    void AISuggestionsClicked(UIButton* button);
    // "Create/Continue": the job goes to the window's looper, the options close.
    void CreateOrContinue(UIButton* button);
    // The job: the request starts on the generator's worker; progress and the result come back to the
    // window thread, where the result becomes the edited phrase in one undo step.
    void RunPhraseGenerator();
    bool IsGenerating() const;
    uint32_t AIOptionsLayer() const { return fAIOptionsLayer; }
    UIButton* AIButton() const { return fAIButton; }

    // ---- opening (PhraseEditorPageOpening.cpp)
    void EditLibraryPhrase(DatabaseRecord* record);
    void EditRenderedPhrase(PhraseInstance* phrase, PhraseInstance* source);
    void EditCompositionPhrase(PhraseInstance* phrase, Track* track, SongFragment* fragment);
    // The note inspector changed notes.
    void NoteInspectorChanged();

    // ---- page state
    PhraseDef& Edited();
    PhraseEditHistory& History();
    PhraseInstance* WorkInstance() const { return fWork.get(); }
    TimeSignature signature = TimeSignature::FourFour();
    PhraseInstance* sourceInstance = nullptr;
    Track* sourceTrack = nullptr;
    bool libraryFlag = false;
    PString libraryName;
    PString libraryGroup{"Edited"};
    int32_t harmonyPosition = kNoHarmonyPosition;
    float tempo = 120.0f;
    int32_t useGuitarChords = 0;
    // Bits: 1 same start, 2 same end, 4 same pitch.
    int32_t autoSelectBits = 0;
    float ccLaneHeight = 0;
    // The track index the preview plays on (-1: the preview instrument).
    int32_t previewInstrumentChoice = -1;
    // The page region of the timeline (the preview's range).
    bool regionOn = false;
    int32_t regionStart = 0;
    int32_t regionEnd = 0;

    // The harmony the page shows: the controllers' when they exist.
    Scale PageScale() const;
    BasicChord PageChord() const;

    // Feedback of the commands (text, error); the window's bubble at the button when unset.
    std::function<void(const char* text, bool error)> showFeedback;
    // The yes/no question of an existing name; unset, the window asks.
    std::function<bool(const char* title, const char* text)> askYesNo;
    // Records a step of the composition's history under the label; unset, the editor's.
    std::function<void(const char* label)> recordStep;
    // The clipboard that Add to clipboard fills; unset, the phrase inspector's.
    std::function<void(PhraseInstance*)> copyToClipboard;

    // ---- widgets
    PhraseEditorElement2* PianoRoll() const { return fPianoRoll; }
    UIMIDICCEditor* CCEditor() const { return fCCEditor; }
    UITimelineView* TimelineView() const { return fTimelineView; }
    UIScaleController2* ScaleController() const { return fScaleController; }
    UIChordController2* ChordController() const { return fChordController; }
    UITempoController2* TempoController() const { return fTempoController; }
    UIValueSelector<int32_t>* LengthField() const { return fLengthField; }
    UIButton* UndoButton() const { return fUndoButton; }
    UIButton* RedoButton() const { return fRedoButton; }
    UIButton* ApplyButton() const { return fApplyButton; }
    UIButton* PreviewButton() const { return fPreviewButton; }
    UIButton* RecordButton() const { return fRecordButton; }
    UIButton* LoopButton() const { return fLoopButton; }
    UIButton* CCToggle() const { return fCCToggle; }
    UIButton* PaletteButton() const { return fPaletteButton; }
    UITextControl* NameField() const { return fNameField; }
    UITextControl* GroupField() const { return fGroupField; }
    UINoteInspector* NoteInspector() const { return fNoteInspector; }
    TESKEditor& Editor() const { return fEditor; }

private:
    friend class PhraseEditorPageBuilder;

    UIWindowBase* Window() const;
    RTSongRendererHandler* PreviewHub() const;
    void Feedback(const char* text, bool error, UIElement* at);
    void RecordCompositionStep(const char* label);
    // The harmony fragment of the song at a tick (null: none).
    SongFragment* HarmonyFragmentAt(Song* song, int32_t tick) const;
    // The chord the piano roll and the pitches use: the guitar chord when asked, else the controller's.
    BasicChord WorkingChord() const;
    // The working notes' pitches under the page's harmony, voiced as the song voices the phrase there while
    // its lock is on.
    void ResolveWorkingPitches(int32_t length);
    // Where the phrase sounds in its song: its lock, the chord the song leads into it from and the song's
    // chords under it (from phrase's start over the edited length); none of them without a phrase.
    void TakeSongPlace(const PhraseInstance* phrase, Track* track);
    // The chords the host's preview plays the phrase over: the page's chord first, then the song's further
    // chords under the phrase. Empty when the song has no further chord there.
    std::vector<BasicChord> PreviewChords() const;
    void ApplyHarmonyToPianoRoll();
    void UpdateApplyButton();
    // The ticks per beat of the page signature.
    int32_t TicksPerBeat() const;
    // The source track is dropped when the song no longer holds it (the source phrase stays for Apply's
    // message).
    void ForgetSourceWhenGone();

    // Posts what the hub reports to the window thread.
    void PostFromHub(const PMessage& message);
    // Lets go of a take that is armed, and of what it recorded.
    void DetachFromHub();
    static void AddMetronomeClicks(Song& song, UIMetronomeInspectorPE& metronome);
    // The metronome's clicks while a take is armed and recorded (when the metronome is on).
    void FollowPreview();
    // The piano roll's own cursor back at the start, its owner told.
    void ResetPianoRollCursor();
    void StartRecordingMetronome();
    void StopRecordingMetronome();
    // The generator's worker and the feedback entry of its run (PhraseEditorPageAI.cpp).
    struct GeneratorRun;
    std::shared_ptr<GeneratorRun> fGeneratorRun;
    uint32_t fAIOptionsLayer = 0;
    void GeneratorProgress(const char* text, float fraction);
    void PhraseGenerated(MIDIGenParameters& parameters, TArray<TArray<AIMIDIEvent>>& lists);

    TESKEditor& fEditor;
    std::unique_ptr<PhraseInstance> fWork;
    // The working phrase alone in a song (4/4) at the page's harmony and tempo, led into from the chord
    // before it in its song, on instrument (null: "Plug-in Host", else the library's default); null without a
    // phrase. overChords: over the song's chords under the phrase (PreviewChords) instead of the page's one
    // chord. Its track renders the notes as the page shows them.
    std::unique_ptr<Song> MakePhraseSong(const Instrument* instrument, bool overChords);
    // That song in the page signature, with the metronome's clicks, to be played.
    std::unique_ptr<Song> MakePreviewSong(const Instrument& instrument, bool overChords = false);
    // The phrase's lock as its song has it; -1: as a new phrase of the edited definition gets it.
    int32_t fSongLock = -1;
    // The voiced chord the song leads into the phrase from (no voiced notes: none).
    BasicChord fLeadIn;
    // The song's chords under the phrase, each with its length there.
    std::vector<BasicChord> fSongChords;
    // After an edit: the host sync's song made again from the working phrase.
    void SendPhraseToHost();
    bool fHostSync = false;
    // A local preview suspended the host sync; it comes back when the preview ends.
    bool fHostSyncInterrupted = false;
    bool fHostSyncNoticeShown = false;
    // The song the host's renderer plays in place of the composition, and the ones it played before: each
    // goes to the hub to be freed once the renderer has let go of it (the renderer takes a new song only
    // between two blocks, and a stopped host may render none for a long time).
    Song* fHostSyncSong = nullptr;
    std::vector<Song*> fHostSyncReplaced;
    // every: also those the renderer still holds (the page goes; the renderer takes the composition at its
    // next block, seconds before the hub frees them).
    void ReleaseReplacedHostSongs(bool every = false);
    // A take's notes and its end, posted from the input hub's threads to the window.
    LiveTakeRecorder fTake{FourCC("PErn"), FourCC("PErs"),
                           [this](const PMessage& message) { PostFromHub(message); }};
    bool fFollowingPreview = false;
    Scale fFallbackScale;
    BasicChord fFallbackChord{"tmp"};

    UIElement* fPanel = nullptr;
    // Shared with the panel's root, which clears the page's panel under its mutex when it goes: threads that
    // put things back after a preview hold the mutex while they use the panel or its window.
    struct PanelLink
    {
        std::mutex mutex;
        PhraseEditorPage* page = nullptr;
    };
    std::shared_ptr<PanelLink> fPanelLink = std::make_shared<PanelLink>();
    friend class PhraseEditorPanelRoot;
    PhraseEditorElement2* fPianoRoll = nullptr;
    UIMIDICCEditor* fCCEditor = nullptr;
    UITimelineView* fTimelineView = nullptr;
    UIScaleController2* fScaleController = nullptr;
    UIChordController2* fChordController = nullptr;
    UITempoController2* fTempoController = nullptr;
    UIValueSelector<int32_t>* fLengthField = nullptr;
    UIButton* fUndoButton = nullptr;
    UIButton* fRedoButton = nullptr;
    UIButton* fApplyButton = nullptr;
    UIButton* fPreviewButton = nullptr;
    UIButton* fLoopButton = nullptr;
    UIButton* fRecordButton = nullptr;
    UIButton* fCCToggle = nullptr;
    UIButton* fAIButton = nullptr;
    UIButton* fPaletteButton = nullptr;
    UIButton* fAddButton = nullptr;
    UIButton* fClipboardButton = nullptr;
    UIButton* fSaveButton = nullptr;
    UITextControl* fNameField = nullptr;
    UITextControl* fGroupField = nullptr;
    UINoteInspector* fNoteInspector = nullptr;
    std::vector<UIButton*> fToolButtons;
};

// The name an applied phrase takes when its Name field still shows it: its last 'v' followed only by digits
// (or by nothing) counts on, any other name gets " v1", an empty one is "Edited".
PString AdvancePhraseVersion(const PString& name);

// The finished callback of the page's preview renderer (any thread, with PreviewStopData() of the page's
// thread): the Preview button is released, on a thread of its own.
void phrase_editor_preview_stopped(void* data);

// The "Background shading" value as the piano roll's shading flags and mode: 0 none, 1 black keys, 2 scale
// notes, 3 non-scale notes, 4 white keys.
void ApplyPhraseEditorBackgroundShading(PhraseEditorElement2& roll, int32_t value);

// Fills the editor's "Phrase Editor" slot and installs the chat's and the song view's ways into the page.
void RegisterPhraseEditorPage(TESKEditor& editor);

// The page of the editor's window, reached by its name; null before the window build.
PhraseEditorPage* FindPhraseEditorPage();
