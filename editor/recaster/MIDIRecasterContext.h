#pragma once

#include "editor/LiveTakeRecorder.h"
#include "framework/Context.h"
#include "framework/Object.h"
#include "framework/PPoint.h"
#include "framework/TArray.h"
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastStateChunk.h"
#include "generate/recast/RecastToolDrag.h"
#include "model/song/TimeSignature.h"
#include "playback/RecordedMIDIEvent.h"
#include "theory/ChordProgression.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DatabaseRecord;
class GenericPresetDB;
class MIDIDropContext;
class KeyedValueTable;
class PBuffer;
class PhraseDef;
class PhraseEditorElement2;
class PhraseInstance;
class RTMidiEventHandler;
class RTSongRenderer;
class RTSongRendererHandler;
class Song;
class TESKEditor;
class UIButton;
class UIChordsHeaderMR;
class UIDropTarget;
class UISliderControl2;
class Instrument;
class UITimingEditor;
class UITimelineView;
class UIElement;
class PMessage;
class UIScaleController2;
class UISignatureController;
class UITempoController2;
class UIWindowBase;
class UIPopUp;
template <typename T> class UIValueSelector;

// The model behind the "MIDI Recaster" page: the recast engine with the phrase being recast, and the page's
// persisted keys. Its state chunk ("MRstate") keeps options, notes, chords, scale, timing, Markov model and
// groove with the editor's state, so that the recaster opens where it was left.
//
// The page shows the engine's notes through a phrase instance of its own (the piano roll edits that
// instance; a hand edit goes back into the engine as one recasting step). Phrases come from the composition
// (the phrases sent to it) or a dropped MIDI file; "Apply changes" puts the result back in place of the
// composition phrases it came from.
//
// Runs on the editor window's thread.
class MIDIRecasterContext : public Context
{
public:
    static constexpr const char* kContextName = "midirecaster";
    static constexpr int32_t kContextLevel = 50;
    static constexpr const char* kStateKey = "MRstate";
    static constexpr const char* kPageName = "MIDI Recaster";
    static constexpr const char* kSourcesGoneText =
        "Not possible to apply changes. Edited phrases do not exist anymore.";
    static constexpr const char* kLoadFailedText = "Error loading MIDI file.";
    static constexpr const char* kNoTracksText = "No tracks found in MIDI file.";
    static constexpr const char* kEmptyFileText = "Empty MIDI file dropped?";
    static constexpr const char* kPercussionDroppedText =
        "MIDI Recaster was not created for editing percussion,\nit works best with harmonic or melodic "
        "phrases...";
    static constexpr const char* kFirstHintText = "Drop a MIDI file here...";
    static constexpr const char* kSavedStateFailedText = "Saved phrase and settings could not be loaded.";
    static constexpr const char* kLibraryPhraseGoneText =
        "Cannot apply edited phrase: original phrase was deleted!";
    static constexpr const char* kPresetApplyText = "A preset phrase or generator cannot be overwritten.";
    // The saved states' store: a folder of the user's data folder, one file per state.
    static constexpr const char* kSavedStatesFolder = "MIDIRecaster";
    static constexpr const char* kSavedStateExtension = "vqMRCS";

    // Reads the keys and the stored state; the notes and harmony it holds wait for StartSession.
    explicit MIDIRecasterContext(Context* parent, TESKEditor* editor = nullptr,
                                 RTSongRendererHandler* hub = nullptr);
    ~MIDIRecasterContext() override;
    // 'EdPI' (pointers "instance": the composition phrases to open; the page then shows itself), 'HUnd',
    // 'HRed', 'Aply', the playback codes and the edit commands (EditCommand).
    bool MessageReceived(PMessage* message) override;
    // The page became the window's page ('MRsh'): a phrase that came in meanwhile is fitted to the view,
    // and the first time ever the hint "Drop a MIDI file here..." shows.
    void PageShown();
    // The timeline shows the whole phrase: at once on the shown page, else when the page is next shown.
    void ZoomTimelineOut();

    // What the editor calls once the page exists: the restored phrase with its chords and scale, or an
    // empty phrase under the tonic chord when nothing was stored.
    void StartSession();

    // The state chunk of the engine.
    void FlattenState(PBuffer& out) const;
    // 0, or -1 for a damaged chunk (what was read before the damage stays); the notes wait for
    // StartSession.
    int32_t UnflattenState(PBuffer& in);
    bool HasRestoredState() const { return fHasRestored; }

    // ---- the state chunk with a composition (RecasterCompositionState.cpp)
    // The chunk joins the composition's editor state under kStateKey when the composition is saved or handed
    // to the host.
    void WriteToComposition(KeyedValueTable& table) const;
    // An opened composition's chunk becomes the recaster's state: options, notes, chords and scale, with a
    // fresh history. A composition without one, or with a damaged one, leaves the recaster as it was; false
    // then.
    bool ReadFromComposition(const KeyedValueTable& table);

    RecastEngine& Engine() { return fEngine; }
    const RecastEngine& Engine() const { return fEngine; }

    // ---- sources
    // The composition phrases (of one song) become the phrase, shifted so that the earliest start is tick
    // 0; their scale and chords are detected. Apply replaces them.
    void LoadFromInstances(const std::vector<PhraseInstance*>& instances);
    // A MIDI file dropped on the page: every note of its first track, cut at "import_maximum_length_for_
    // dropped_midi" bars; the file's first signature and tempo come with it. Nothing is asked: the page edits
    // one phrase. An unreadable file shows kLoadFailedText, one without notes kEmptyFileText, and neither
    // changes anything; a first track on the percussion channel loads with the hint kPercussionDroppedText.
    // Whether it loaded.
    bool LoadDroppedMIDIFile(const char* path);
    // A phrase of the phrase library (record, of the program's phrase library): its notes as they sound under
    // C major, absolute; Apply then writes the result to that record. Without such a record the notes come
    // alone and there is nothing to apply to.
    bool LoadLibraryPhrase(const PhraseDef& phrase, DatabaseRecord* record);
    bool LoadLibraryRecord(DatabaseRecord* record);
    // A phrase dragged onto the piano roll ('DRph', from the phrase browser or the assistant's replies).
    bool PhraseDropped(PMessage* message);
    bool FromLibrary() const { return fFromLibrary; }
    const PString& LibraryPhraseName() const { return fLibraryPhraseName; }
    const PString& LibraryPhraseGroup() const { return fLibraryPhraseGroup; }
    // An empty phrase under the tonic chord; the sources are forgotten.
    void Clear(bool refresh);
    const std::vector<PhraseInstance*>& SourceInstances() const { return fSourceInstances; }
    int32_t SourceStart() const { return fSourceStart; }
    // The editor's current song is the one the sources came from, and it still holds every one of them.
    bool SourcesStillValid() const;

    // ---- after every change: the shown phrase, piano roll, chord header, controls and buttons follow the
    // engine.
    void Refresh(bool updateChordHeader);
    // The piano roll's notes changed by hand: they become one recasting step.
    void NotesEditedByHand();
    bool Undo();
    bool Redo();
    void RestoreInitialPhrase();
    // "Restart": with Ctrl at once, otherwise after "Restore original MIDI" is chosen at the button.
    void ConfirmRestart(UIButton* button);
    void UpdateHistoryButtons();
    // The length selector's change: beats of the signature.
    void SetLengthInBeats(int32_t beats);
    void SetSignature(TimeSignature signature);
    void SetScale(const Scale& scale);
    // "Randomize progression", from the program's progression library.
    void RandomizeProgression();
    // A chord of the chord header changed (its place stays); the notes under it are re-fitted to it.
    void ChordEdited(int32_t index, const BasicChord& chord);
    // Dragging the edge between chord index and the next: Begin freezes the notes and both lengths (false
    // for the last chord or beyond); Move gives the left chord leftLength ticks of the two chords' total
    // (other values are ignored) and re-times the notes from those frozen: notes of the shrinking chord in
    // the span it lost go, the note across the edge is stretched to it, the growing chord's notes keep their
    // ends. End makes the drag one recasting step and drops a chord left 0 ticks long.
    bool BeginChordEdgeDrag(int32_t index);
    bool MoveChordEdge(int32_t leftLength);
    void EndChordEdgeDrag();
    bool IsDraggingChordEdge() const { return fEdgeIndex >= 0; }
    // The chords as the chord header shows them, fitted to the phrase.
    ChordProgression& Chords() { return fChordView; }
    int32_t TicksPerBeat() const;

    // ---- apply
    // "Apply changes": a library phrase's record takes the phrase (under the record's name); otherwise the
    // phrase replaces its composition phrases on their track (one phrase "Edited" at
    // the earliest start), with the chords, scale and tempo when asked; one step of the editor's history.
    // False when nothing was written.
    bool ApplyChanges();
    void UpdateApplyButton();

    // ---- the page (MIDIRecasterPanel.cpp)
    UIElement* CreatePanel();
    // The rhythm regeneration's first row: the five generator buttons, the repetition and the event length
    // (a change of either re-runs the rhythm from its frozen input while it is the current operation).
    UIElement* CreateRhythmRow();
    // A rhythm kind 1 … 7, or -1 for the last one again on its frozen input and draws.
    void RunRhythm(int kind);
    // ---- the "Rhythm Gen." page (RecasterRhythmOptions.cpp)
    // The page's seven rows: the generator buttons, Modern, Notes&rests, the rhythm of a dropped MIDI file,
    // displacement, an empty row and slicing.
    UIElement* CreateRecasterRhythmOptions();
    // The settings of rhythm kind 1 (randomness) or 2 (subdivision mode); an empty group for another kind.
    UIElement* PrepareAlgoOptionMenu(int kind);
    void OpenAlgoSettings(UIButton* button, int kind);
    // A message dropped on "Drop MIDI": the first track with phrases of a MIDI file (of the first 16)
    // becomes the rhythm source. Whether it was taken.
    bool RhythmFileDropped(PMessage* message);
    // What the drop target shows for a dropped path: the name after the last '/' or '\\'; a bare drive
    // ("C:") shows nothing.
    static std::string DroppedFileLabel(const char* path);
    UIDropTarget* RhythmDropTarget() const { return fRhythmDrop; }
    UIButton* UseRhythmButton() const { return fUseRhythmButton; }
    // The import of the last file dropped on the page's drop targets (null before the first drop).
    MIDIDropContext* DropCache() const { return fDropContext.get(); }
    // ---- preview (RecasterPreview.cpp)
    // "Preview": the notes alone on the preview instrument over the ruler's region (when one is set) or from
    // the ruler's cursor, looped with "Loop"; or the preview stopped when it plays. The ruler follows it.
    void StartPlayback();
    // Whether it played (and was stopped).
    bool StopPreview();
    bool IsPreviewPlaying();
    void LoopPressed(bool on);
    // 'ME2>' (and Ctrl-click on "Preview"): the composition plays from the opened phrases with them muted
    // while the preview plays the recast notes in their place; the composition stops instead when it plays.
    // A composition that no longer holds the opened phrases plays from its start with nothing muted.
    void PlayWithComposition();
    // A right click on "Preview": the "Playback Options" pop-up with the instrument the preview plays
    // through (RecasterInstrumentTargetOptions.cpp).
    UIElement* PreparePlaybackOptionsMenu();
    void OpenRecasterPlaybackOptions(UIButton* button);
    // The ruler's region was drawn or moved: a playing preview loops over the new one at once.
    void TimelineRangeChanged();
    // The piano roll's play cursor moved: the ruler follows.
    void PianoRollPositionChanged(int32_t tick);
    UITimelineView* TimelineView() const { return fTimelineView; }
    bool IsRulerFollowingPreview() const { return fFollowingPreview; }
    // The preview renderer's key on the hub.
    void* PreviewKey() const;
    // The preview's end, on the window's thread: the button released, the sources heard again.
    void PreviewEnded();
    UIWindowBase* PageWindow() const { return Window(); }
    UIButton* PreviewButton() const { return fPreviewButton; }
    UIButton* LoopButton() const { return fLoopButton; }
    // The preview instrument, in place of the editor's instrument target (tests).
    std::function<const Instrument*()> previewInstrument;
    int32_t fPreviewInstrument = -1;
    int32_t fLoop = 0;
    // The ruler's region (the ruler edits these) and where the last preview started.
    bool fRegionOn = false;
    int32_t fRegionStart = 0;
    int32_t fRegionEnd = 0;
    int32_t fTimelinePosition = 0;
    // ---- the display and import options (RecasterDisplayOptions.cpp)
    static constexpr int32_t kMaxDroppedMIDIBars = 64;
    // The gear's pop-up: keyboard labels, row shading, chord names, note labels, and the crop and length
    // limit of dropped MIDI files.
    UIElement* PrepareMelodyEditorOptionsMenu();
    void OpenDisplayOptions(UIButton* button);
    // The piano roll shades the rows "me_shade_scale_notes" asks for.
    void ApplyBackgroundShading();
    UIButton* DisplayOptionsButton() const { return fDisplayOptionsButton; }
    // ---- the "Timing" page (RecasterTimingOptions.cpp)
    static constexpr const char* kTimingPresetsFolder = "TimingPresets";
    static constexpr const char* kTimingPresetExtension = "vqTIME";
    // The beat timing editor; dragging a beat re-times the notes from those frozen when the drag began.
    UIElement* CreateRecasterTimingOptions();
    UITimingEditor* TimingEditor() const { return fTimingEditor; }
    GenericPresetDB& TimingPresets();
    // Where the timing presets are kept, in place of the user's data folder (tests).
    void SetTimingPresetsFolder(const char* folder);
    // ---- the "Rhythm" page (RecasterGrooveOptions.cpp)
    // The groove rows (offsets, offsets by duration, lengths, rests, set rests) and the rests of a dropped
    // MIDI file.
    UIElement* CreateRecasterNewRhythmOptions();
    // The groove applied again from the notes it froze; one history step.
    void ApplyGrooveFromPage();
    // A message dropped on the page's "Drop MIDI": the gaps between the notes of the file's first track with
    // phrases become the rests source. Whether it was taken.
    bool RestsFileDropped(PMessage* message);
    UIDropTarget* RestsDropTarget() const { return fRestsDrop; }
    UIButton* UseRestsButton() const { return fUseRestsButton; }
    UIButton* RandomizeRestsButton() const { return fRandomizeRestsButton; }
    // The five amount sliders of the groove rows, in row order.
    const std::vector<UISliderControl2*>& GrooveAmountSliders() const { return fGrooveAmountSliders; }
    UISliderControl2* GrooveLengthSlider() const { return fGrooveLengthSlider; }
    UISliderControl2* GrooveRestSlider() const { return fGrooveRestSlider; }
    // The lines of the "More" pop-up: the scales found for the loaded notes by name, or (none found) two
    // lines that cannot be chosen; second is whether they can be.
    std::pair<std::vector<std::string>, bool> ScaleCandidateLines() const;
    // The scale control takes candidate index (held into the list), as if the user had chosen it.
    void ChooseScaleCandidate(int32_t index);
    // ---- the note-tool row (RecasterNoteToolRow.cpp)
    // Quantize, the quantize division, Lock, Unlock, the three automatic-selection toggles, the mirrors and
    // the transposition, velocity and length drags, after the snap and grid choices of row.
    void AddNoteTools(UIElement* row);
    // The press of a drag tool: a double click's action (velocity 100, longest lengths), else a drag that
    // ends at the release.
    void NoteToolPressed(UIButton* button, RecastToolDrag::Tool tool);
    // One wheel notch over a tool (up for a positive delta; Ctrl: semitones for the transposition).
    void NoteToolWheel(RecastToolDrag::Tool tool, float delta, int modifiers);
    void LockPressed(bool lock, int clicks, int modifiers);
    void MirrorPressed(bool vertical, int modifiers);
    // The division choice: the amount goes back to full, Quantize follows the choice, and the notes are
    // quantised again.
    void QuantizeDivisionChosen(int32_t division);
    // The piano roll's selection onto the engine's notes, so that the tools see what the user selected.
    void TakeSelectionFromRoll();
    UIButton* QuantizeButton() const { return fQuantizeButton; }
    // Automatic selection on a note click: bit 1 notes starting with it, 2 ending with it, 4 of its pitch.
    int32_t fAutoSelect = 0;
    // Adds to the selection every note starting (bit 1) or ending (bit 2) within 16 ticks of a selected one,
    // or of a selected one's pitch (bit 4).
    static void AutoSelectNotes(PhraseNoteList& notes, int32_t bits);
    // The piano roll's click on a note (or empty space, index below 0): the automatic selection, or with
    // Shift on a note the notes under its chord.
    void NoteClicked(int32_t index);

    // ---- the piano roll's edit commands (RecasterEditCommands.cpp)
    // The edit menu's and the page's shortcut codes: 'seal' and 'SAll', 'dese' and 'Dese', 'copy', 'cut ',
    // 'past', 'remo' and 'Remo', 'Lock', 'UnLk', 'UnLA', 'InvH', 'InvV', 'Quan' and the moves 'mvlt', 'mvrt',
    // 'mvup', 'mvdn', with the modifiers held (Shift 0x1, Ctrl 0x2). False (nothing changed) for any other
    // code. Cut and delete are no step of the history; paste, lock, quantise and the others are one.
    bool EditCommand(uint32_t code, int32_t modifiers);
    // The modifiers a command acts with: a shortcut's own ("modi"), else those held now.
    int32_t HeldModifiers(const PMessage* message) const;
    // The right-click menu of the piano roll, and the menu opened there; a choice is sent to this context.
    std::unique_ptr<UIPopUp> BuildEditMenu() const;
    void ShowEditMenu(PPoint where);
    // 'Quan' (the edit menu's "Quantize to 1/4"): the selected unlocked notes (every unlocked note
    // when none is selected) start on the nearest quarter note.
    void QuantizeToQuarters();
    // The notes that sound under the same chord as note index take its selection.
    void SelectChordSectionOf(int32_t index);
    // The notes cut or copied last, as they were.
    const TArray<PhraseNoteEvent>& Clipboard() const { return fClipboard; }
    // Where a paste puts the clipboard's first note: the roll's play cursor while the roll edits its own
    // phrase (editing modes 2 and 6), else the composition's play position.
    int32_t PastePosition() const;
    void PasteClipboard(int32_t position);

    // ---- the option pages (RecasterOptionPages.cpp)
    UIElement* CreateRecasterMelodyOptions();
    // The "More melody settings" layer: after-leap rule, allowed motion and expected movement, built from the
    // options each time it opens.
    UIElement* PrepareOtherMelodyOptions();
    void OpenMoreMelodySettings(UIButton* button);
    // The "More Markov generator settings" layer: seven controls bound to the Markov model's settings.
    UIElement* PrepareMarkovMoreOptions();
    void OpenMoreMarkovSettings(UIButton* button);
    // The "More pitch offset settings" layer: the offsets up and down random pitch transposition may use, in
    // scale steps or (checked "Chromatic transposition") semitones.
    UIElement* PreparePitchOffsetMoreOptionMenu();
    void OpenPitchOffsetSettings(UIButton* button);
    // The "More chord settings" layer: chord note range, repeated chord notes, minimum distance and the
    // timing imprecision that groups notes into chords and events.
    UIElement* PrepareChordMoreOptionMenu();
    // Its first row: the lowest (up to 73) and the highest (up to 85) chord note, kept an octave apart.
    UIElement* ChordNoteRangeRow();
    void OpenMoreChordSettings(UIButton* button);
    UIElement* CreateRecasterAccentOptions();
    UIElement* CreateRecasterChordsOptions();
    UIElement* CreateRecasterShapeOptions();
    // Shows the controls for monophonic phrases or those for polyphonic ones, as the notes are now.
    void UpdateControlLists();
    // The contour slider back at 1 once another operation is current.
    void ResetContourControl();
    // The section tab index and its page become the ones shown.
    void ShowSectionPage(int32_t index);
    int32_t SectionPage() const { return fSectionPage; }
    // One operation of an option page on the roll's selection; its message is shown and the page follows.
    void RunRecast(const std::function<void()>& operation);

    // ---- saved states (RecasterSavedStates.cpp)
    GenericPresetDB& SavedStates();
    // Where the states are kept, in place of the user's data folder (tests).
    void SetSavedStatesFolder(const char* folder);
    // "Presets": saves the state under the local time (the name, empty when it failed); a right click
    // opens the saved states to load, save as or remove.
    using Context::SaveState;
    PString SaveState();
    void PresetsPressed(UIButton* button);
    // A saved state's options, notes, chords and scale; a damaged one shows kSavedStateFailedText and keeps
    // the phrase. The option pages are built again to show the loaded options.
    bool LoadSavedState(const char* group, const char* name);
    void RebuildSectionPages();

    // ---- recording from the MIDI input (RecasterRecording.cpp)
    static constexpr const char* kRecordingHintText =
        "Recording from MIDI input starts at the first key press\nand stops automatically after 3 seconds of "
        "inactivity";
    static constexpr const char* kNothingRecordedText = "No notes were recorded.";
    // A take's notes ("time", "message") and its end, posted from the input hub's threads to the window.
    static constexpr uint32_t kRecordedEventCode = FourCC("MRrn");
    static constexpr uint32_t kRecordingEndedCode = FourCC("MRrs");
    // "Record" on: the editor's MIDI input records from its first key press, laid over the notes from the
    // ruler's cursor, and ends 3 s after the last key is let go (10 s without a key); off ends the take at
    // once. Nothing without an editor.
    void SetRecording(bool on);
    bool IsRecordingArmed() const { return fTake.IsArmed(); }
    // A note of the take (milliseconds from its first event) shown in the piano roll while it is played.
    void RecordedEvent(int32_t time, uint32_t message);
    // The take is over: its notes are merged into the notes as they were at "Record", one step.
    void RecordingEnded();
    void FinishRecording(const std::vector<RecordedMIDIEvent>& events);
    UIButton* RecordButton() const { return fRecordButton; }
    // Milliseconds as ticks of 256 a quarter at the tempo (120 below 2), truncated.
    static int32_t RecordedTicks(int64_t millis, float tempo);
    // Where the input hub's posts go, in place of the editor's window (tests).
    std::function<void(const PMessage&)> postFromHub;

    // "Add to clipboard": the phrase into the editor's phrase clipboard (copyToClipboard when set).
    void AddToClipboard();
    std::function<void(PhraseInstance*)> copyToClipboard;

    // ---- drag-out (RecasterDragOut.cpp)
    // The phrase as "MIDIRecaster NN.mid" (NN the counter, which then grows) in a new drag folder; the
    // empty text when it could not be written.
    std::string WriteDragFile();
    // "Drag": the file, dragged from the button; "MIDI drag failed" when it could not be written.
    bool DragOutMIDI(UIButton* button);

    UIElement* Panel() const { return fPanel; }
    PhraseEditorElement2* PianoRoll() const { return fPianoRoll; }
    UIChordsHeaderMR* ChordsHeader() const { return fChordsHeader; }
    UIButton* ApplyButton() const { return fApplyButton; }
    UIButton* UndoButton() const { return fUndoButton; }
    UIButton* RedoButton() const { return fRedoButton; }
    UIButton* RestartButton() const { return fRestartButton; }
    UIValueSelector<int>* LengthSelector() const { return fLengthSelector; }
    UISignatureController* SignatureControl() const { return fSignatureControl; }
    UIScaleController2* ScaleControl() const { return fScaleControl; }
    UIButton* ApplyWithScaleBox() const { return fWithScale; }
    UIButton* ApplyWithTempoBox() const { return fWithTempo; }
    // The instance the piano roll shows and edits.
    PhraseInstance* EditedPhrase() const { return fEditedPhrase.get(); }

    // Feedback of the commands: an error or an info line; the window's feedback when unset.
    std::function<void(const char* text, bool error)> showFeedback;

    // ---- persisted keys
    int32_t midi_recaster_counter = 1;
    int32_t me_restore_scale = 1;
    int32_t me_show_all_keyboard_notes = 1;
    int32_t me_show_all_keyboard_scale_degrees = 1;
    int32_t me_shade_scale_notes = 4;
    int32_t me_show_parameters = 2;
    int32_t me_shade_chord_notes = 1;
    int32_t me_short_chord_names = 1;
    int32_t me_snap = 64;
    int32_t me_grid = 64;
    int32_t me_persist_name = 0;
    int32_t me_auto_increment = 0;
    int32_t apply_with_chords = 0;
    int32_t apply_with_tempo = 0;
    int32_t apply_with_scale = 0;
    int32_t apply_as = 2;
    int16_t remove_silence_from_dropped_midi = 1;
    int32_t import_maximum_length_for_dropped_midi = 0;
    int32_t first_explanation_displayed = 0;

protected:
    void WillSaveState() override;

private:
    // Shows a dropped file's error in the recaster's window (nothing without one).
    void DropError(const char* text);
    // The notes of a MIDI file dropped with a message of that code: the first phrase of the file's first
    // tracks, its chords' notes merged, and the file's path; false (the error shown) for another drop or an
    // unusable file.
    bool ReadDroppedNotes(PMessage* message, uint32_t code, PhraseNoteList& merged, std::string& path);
    void StoreStateChunk();
    // What Apply would write to for a library phrase: nothing (no library phrase), a record that is gone, a
    // factory record (never written) or a record of the user's.
    enum class LibraryTarget
    {
        kNone,
        kGone,
        kPreset,
        kWritable
    };
    LibraryTarget LibraryApplyTarget() const;
    bool ApplyToLibrary();
    bool SourcesStillIn(Song* current) const;
    UIWindowBase* Window() const;
    void Feedback(const char* text, bool error);
    // Whether the roll shows the engine's notes in the engine's order (what the selection is taken from).
    bool RollMatchesEngine() const;
    void SetSelectionOfAll(bool selected);
    void CopySelectionToClipboard();
    // The selected unlocked notes go.
    void RemoveSelectedNotes();
    TArray<PhraseNoteEvent> fClipboard;
    // The engine's notes into the shown instance; its chords into the chord view.
    void SyncPhraseFromEngine();
    void SyncChordsFromEngine();
    void UpdateControls();
    // Puts element in the list of the controls shown for monophonic (or polyphonic) phrases only.
    UIElement* OnlyWhen(UIElement* element, bool monophonic);

    TESKEditor* fEditor = nullptr;
    RTSongRendererHandler* fHub = nullptr;
    RecastEngine fEngine;
    RecastRestoredState fRestored;
    bool fHasRestored = false;
    std::unique_ptr<PhraseDef> fDefinition;
    std::unique_ptr<PhraseInstance> fEditedPhrase;
    std::unique_ptr<MIDIDropContext> fDropContext;
    std::unique_ptr<GenericPresetDB> fSavedStates;
    ChordProgression fChordView;
    std::vector<PhraseInstance*> fSourceInstances;
    Song* fSourceSong = nullptr;
    int32_t fSourceStart = 0;
    bool fFromLibrary = false;
    PString fLibraryPhraseName;
    PString fLibraryPhraseGroup;

    UIElement* fPanel = nullptr;
    PhraseEditorElement2* fPianoRoll = nullptr;
    UIChordsHeaderMR* fChordsHeader = nullptr;
    UIScaleController2* fScaleControl = nullptr;
    UITempoController2* fTempoControl = nullptr;
    UISignatureController* fSignatureControl = nullptr;
    UIValueSelector<int>* fLengthSelector = nullptr;
    UIButton* fApplyButton = nullptr;
    UIButton* fUndoButton = nullptr;
    UIButton* fRedoButton = nullptr;
    UIButton* fRestartButton = nullptr;
    UIButton* fQuantizeButton = nullptr;
    std::vector<UIButton*> fSectionTabs;
    std::vector<UIElement*> fSectionPages;
    std::vector<bool> fSectionPageHidden; // hidden by ShowSectionPage (not by an ancestor)
    int32_t fSectionPage = 0;
    // What the range and threshold controls show; the engine's options take them on change.
    int16_t fMelodyRange[2] = {48, 72};
    int32_t fMelodyChordBits = 127;
    float fShortNoteShown = 1.0f;
    float fContourShown = 1.0f;
    float fToleranceShown = 8.0f;
    // The pitch offsets up and down as the offset buttons edit them.
    int32_t fPitchOffsetBits[2] = {3, 3};
    // Rows shown only for a monophonic phrase, and only for a polyphonic one.
    std::vector<UIElement*> fMonophonicControls;
    std::vector<UIElement*> fPolyphonicControls;
    // Which of the two lists is shown: 1 the monophonic, 0 the polyphonic, -1 neither hidden yet.
    int fShowingMonophonic = -1;
    UIElement* fContourControl = nullptr;
    // Whether the voicing that an option re-runs was the widening one.
    bool fVoicingWiden = false;
    UIButton* fWithScale = nullptr;
    UIButton* fWithTempo = nullptr;
    // ---- the "Rhythm Gen." page
    void RelabelModernControls();
    UIElement* BuildModernEventLength();
    // The drop target's hover help: the text, or with picture (asked by the window) the dropped rhythm.
    void UpdateRhythmDropHelp(bool picture);
    // A piano roll of notes sized for a window that wide, for a drop target's hover help.
    UIElement* BuildDroppedNotesPicture(const PhraseNoteList& notes, float windowWidth);
    // The length and rest sliders' ranges and captions as their modes ask; the values held within them.
    void UpdateGrooveValueRanges();
    // The amount sliders back at 0 once another operation is current.
    void UpdateGrooveSliders();
    // Outside a timing edit the editor shows the even grid of the phrase's signature.
    void UpdateTimingEditor();
    void UpdateRestsDropHelp(bool picture);
    std::vector<UISliderControl2*> fGrooveAmountSliders;
    UISliderControl2* fGrooveLengthSlider = nullptr;
    UISliderControl2* fGrooveRestSlider = nullptr;
    UIButton* fUseRestsButton = nullptr;
    UIButton* fRandomizeRestsButton = nullptr;
    UIDropTarget* fRestsDrop = nullptr;
    // ---- recording
    void PostFromHub(const PMessage& message);
    UIButton* fRecordButton = nullptr;
    LiveTakeRecorder fTake{kRecordedEventCode, kRecordingEndedCode,
                           [this](const PMessage& message) { PostFromHub(message); }};
    // Where the finished take is placed: the ruler's cursor when Record went on.
    int32_t fRecordStart = 0;
    PhraseNoteList fPreRecordNotes{PhraseNoteList::kEmpty};
    // ---- preview
    RTSongRendererHandler* PreviewHub() const;
    const Instrument* RecasterPreviewInstrument() const;
    void UnmuteSources();
    // The ruler asks the renderer for the play position while the preview plays.
    void FollowPreview(RTSongRenderer* renderer);
    UITimelineView* fTimelineView = nullptr;
    bool fFollowingPreview = false;
    UIButton* fPreviewButton = nullptr;
    UIButton* fLoopButton = nullptr;
    UIButton* fDisplayOptionsButton = nullptr;
    std::recursive_mutex fPreviewSerial;
    // ---- the "Timing" page
    UITimingEditor* fTimingEditor = nullptr;
    std::unique_ptr<GenericPresetDB> fTimingPresets;
    TimingMap fBeatTimingBefore;
    UIElement* fModernLengthToggles = nullptr;
    UIElement* fModernEventLength = nullptr;
    UIElement* fOrderCountField = nullptr;
    UIElement* fPairField = nullptr;
    UIButton* fUseRhythmButton = nullptr;
    UIDropTarget* fRhythmDrop = nullptr;
    // The phrase the drop target's hover picture shows; kept while a picture may show it.
    std::unique_ptr<PhraseInstance> fDroppedRhythmPreview;
    std::vector<UIButton*> fApplyAsBoxes;
    // ---- a chord edge being dragged: its index, the ticks before it and the two lengths, the boundary
    // tick it started at and the notes before the drag
    int32_t fEdgeIndex = -1;
    int32_t fEdgeStart = 0;
    int32_t fEdgeLeft = 0;
    int32_t fEdgeRight = 0;
    int32_t fDraggedChordBoundary = 0;
    PhraseNoteList fEdgeNotes{PhraseNoteList::kEmpty};
};

// The preview renderer's stop callback (any thread), and whether an end it started has not run yet.
void midi_recaster_preview_stopped(void*);
bool midi_recaster_preview_end_pending();

// Fills the editor's "MIDI Recaster" slot: the context under the editor's bus, its page, and the restored
// phrase (or an empty one).
void RegisterMIDIRecasterPage(TESKEditor& editor);
