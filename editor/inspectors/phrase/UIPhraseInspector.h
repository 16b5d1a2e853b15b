#pragma once

#include "editor/inspectors/PhraseClipboard.h"
#include "editor/inspectors/UIInspector.h"
#include "framework/PString.h"
#include "ui/controls/PhraseResizeModeControl.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BackgroundWorker;
class ManualRhythmEditor;
class MIDIDropContext;
class PhraseController;
class PhraseDef;
class PhraseNoteList;
struct MelodyHarmonyJob;
class PhraseEditorElement2;
class PhraseInstance;
class PMessage;
class Song;
class TESKEditor;
class Track;
class UIButton;
class UIChordController2;
class UIMenuField;
class UIScaleController2;
class UISliderControl;
class UIDropTarget;
class UIElement;
class UITabGroup;
class UITextControl;
class UIWindowBase;
class VariationDB;
class VocalProcessorSettings;
class GenericPresetDB;
class PBuffer;
class UIList;

// The name of a generator's randomize button on the Generator page, which the 'Rnd!' shortcut presses.
inline constexpr const char* kRandomizeParametersName = "RANDOMIZEPARAMETERS";

// The panel that shows and edits the phrases selected in the composition: "Properties" (a tab group) and
// "Actions", the commands that edit phrases on their tracks, the history steps of generated phrases, the
// phrase clipboard and the previews. Two exist: the regular one ("Phrase") that the song view opens on a
// clicked phrase, and the idea tool's ("IdeaPhraseGen", "Phrase Generator"), which follows exactly the
// phrase it was opened on and hears no broadcast.
//
// Lives on the editor window's thread: every message arrives there, and what other threads report (the end
// of a preview) is posted to the window first.
class UIPhraseInspector : public UIInspector
{
public:
    UIPhraseInspector(Context* parent, TESKEditor* editor, bool ideaVariant);
    ~UIPhraseInspector() override;

    bool MessageReceived(PMessage* message) override;

    // The Properties tab group: General, Chord, Variations, Rhythm, Generator, Harmonize (the idea variant:
    // General, Rhythm, Generator). Built at construction; kept by the view list.
    UIElement* CreateTabbedPhraseView();
    // Takes the selection (the regular inspector shows the editor's first selected phrase whatever phrase is
    // named) and rebuilds the views.
    void SetSelection(PhraseInstance* phrase, int32_t position, PhraseEditorElement2* element);
    void RefreshActions();
    void StopPreview();

    // The clipboard's entry points for other tools (the AI assistant, the melody editor, the recaster): one
    // copy of the phrase replaces the content; the caller keeps the phrase.
    void CopyPhraseToClipboard(PhraseInstance* phrase);
    // The AI assistant's replies: every selected phrase takes a copy of the definition; or a new phrase of it
    // in the selected track (nothing without one) or a new track, at position (negative: the cursor).
    void ReplaceSelectedPhrases(PhraseDef* definition);
    void InsertPhrase(PhraseDef* definition, bool intoSelectedTrack, int32_t position);

    // The Generator page's piano roll: its first phrase is the edited copy of the inspected phrase.
    void SetGeneratorEditElement(PhraseEditorElement2* element);
    PhraseInstance* EditedPhrase() const;
    // Regenerates the edited copy in the musical context of the inspected phrase and shows it; with
    // auto-apply on (and no slider being dragged) the result goes to the selection at once.
    void RegenerateEditedPhrase(PhraseEditorElement2* element, bool rhythmChanged, bool shapeChanged);
    // The edited copy's notes, length, groove and generators go to the editor's first selected phrase (to
    // selection) or to the current phrase.
    void ApplyGeneratorToPhrase(PMessage* message, bool toSelection);
    // A hand edit of the notes in the Generator page's preview, named by the element's edit code: the copy
    // waits for Apply (and the question before it is dropped) or, with auto-apply, goes to the selection at
    // once as one step under the edit's own label.
    void PreviewNotesEdited(int kind);
    void SetAutoApply(bool on) { fAutoApply = on; }
    PhraseInstance* PendingEditTarget() const { return fPendingEditTarget; }

    // The Rhythm and Generator pages: rebuilt from the selection (the edited copy is made afresh only for
    // another phrase), and the generator's controls that the Generator page holds.
    void UpdatePhraseGeneratorView();
    void AddPhraseGeneratorControls(UIElement* parent, PhraseInstance* phrase);
    // The control of a parameter shown by the program's descriptor for its key (the Markov generator's
    // settings); null for a key without one. A change is written into the parameter and the generator's
    // model, then the edited copy is regenerated, without an undo step.
    UIElement* DescriptorControl(PhraseController* controller, int32_t index);
    // The generators' own panels, filled into a vertical group the Generator page made for the panel's
    // parameter (UIPhraseInspectorPatternPanels.cpp, UIPhraseInspectorPercussionPanel.cpp). Their controls
    // write the edited copy's generator and ask for a regeneration on the window's looper.
    void GeneratePianoChordPatternGeneratorUI(PhraseInstance* phrase, UIElement* host);
    void GenerateStrumPatternGeneratorUI(PhraseInstance* phrase, UIElement* host);
    void GeneratePercussionGeneratorUI(PhraseInstance* phrase, UIElement* host);
    // The strum panel's options, for the phrase's generator; "Options" opens them in a modal layer.
    UIElement* BuildStrumOptions(PhraseInstance* phrase);
    void OpenStrumOptions();
    // The "learn" parameter of the Markov generators: a phrase or MIDI file dropped on it is learned and the
    // copy regenerated.
    UIElement* LearnSelector(PhraseController* controller, int32_t index, PhraseInstance* phrase);
    // The phrase container's list of possible phrases with its Add selection, Remove, Up and Down buttons.
    UIElement* ContainerPhraseList(PhraseController* controller);
    // "Restore original phrase": the notes and length the phrase was mapped from become its notes again,
    // played by a hand-edited rhythm of their onsets; the pages are rebuilt. Nothing without kept notes.
    void RestoreOriginalPhrase(PhraseInstance& phrase);
    // "Edit in 'Melody Editor'": the inspected phrase opens in the melody editor, whose tab comes to the
    // front.
    void EditInMelodyEditor();
    UIElement* GeneratorPanelHost() const { return fPanelHost; }
    UIButton* StrumOptionsButton() const { return fStrumOptionsButton; }
    // Whether the piano panel shows its 9th, 11th and 13th rows; kept for the inspector's life.
    int32_t PianoExtensionsShown() const { return fPianoExtensions; }
    // The Rhythm page's controls of the phrase's rhythm generator and the preview of its rhythm, which every
    // regeneration refreshes.
    void AddRhythmGeneratorControls(UIElement* parent, PhraseInstance* phrase);
    void RefreshRhythmPreviews();
    PhraseEditorElement2* RhythmPreview() const { return fRhythmPreview; }
    // The Rhythm page's editor of a hand-drawn rhythm ("Manual Editing"); null for a generated rhythm.
    ManualRhythmEditor* ManualRhythm() const { return fManualRhythm; }
    // "Apply rhythm processing...": the panel of the edited copy's groove settings, made on the first call
    // and rebuilt at every call, shown beside this inspector's panel (UIPhraseInspectorRhythmProcessing.cpp).
    void OpenRhythmProcessing();
    void RebuildRhythmProcessingView();
    bool RhythmProcessingOpen() const;
    UIInspector* RhythmProcessingInspector() const { return fRhythmInspector; }
    UIElement* RhythmProcessingView() const { return fRhythmProcessingView; }
    // A rhythm dropped on the Rhythm page's drop target or preview ('DRph' with a definition or the ticket of
    // a dragged one, '_DRP' with a MIDI file) or chosen in the rhythm browser while the drop target's arrow
    // is on (a mark of the edited rhythm) becomes the edited copy's rhythm.
    void HandleRhythmDrop(UIElement* element, PMessage* message);
    void ApplyRhythmToEditedPhrase(PhraseDef* rhythmDef);
    UIElement* GeneratorPage() const;
    UIElement* RhythmPage() const;
    UIButton* ApplyButton() const { return fApplyButton; }
    UIButton* LoopButton(int which) const { return which == 0 || which == 1 ? fLoopButtons[which] : nullptr; }
    bool AutoApply() const { return fAutoApply; }

    // The Harmonize page, rebuilt from the options in the inspector's state; an option's stored value, or
    // its default when none is stored.
    void UpdateHarmonizationView();
    UIElement* HarmonizePage() const;
    int32_t HarmonizeOption(const char* key);

    // The General and Chord pages, rebuilt from the selection; each of their controls edits every selected
    // phrase (UIPhraseInspectorProperties.cpp).
    void UpdatePhrasePropertiesViewTabbed();
    UIElement* GeneralPage() const;
    UIElement* ChordPage() const;
    // The Actions view, rebuilt from the selection and the working position (UIPhraseInspectorActions.cpp).
    void UpdatePhraseActionsView();
    V5ResizeMode ResizeMode() const { return fResizeMode; }
    void SetResizeMode(V5ResizeMode mode) { fResizeMode = mode; }

    // The phrases the editor has selected, track by track in song order, each track's in start order.
    std::vector<PhraseInstance*> EditorSelection() const;

    // What the phrase browser has chosen (a copy); until it says, the adding commands use the library's chord
    // generator.
    void SetBrowserPhraseSource(std::function<std::unique_ptr<PhraseDef>()> source)
    {
        fBrowserPhrase = std::move(source);
    }

    // The variation library 'TCon' takes from; the program's when none is given.
    void SetVariationLibrary(VariationDB* library) { fVariationLibrary = library; }

    // ---- the Variations page (UIPhraseInspectorVariationsView.cpp)
    // Built once with the tabs; refilled from the current phrase at every rebuild.
    UIElement* CreatePhraseVariationsView();
    void UpdatePhraseVariationsView();
    UIList* VariationList() const { return fVariationList; }
    UIButton* AddVariationButton() const { return fAddVariationButton; }
    UIButton* RemoveVariationButton() const { return fRemoveVariationButton; }
    UIButton* VariationUpButton() const { return fVariationUpButton; }
    UIButton* VariationDownButton() const { return fVariationDownButton; }
    UIButton* MuteAllVariationsButton() const { return fMuteAllButton; }
    // Remove, Up and Down follow the list's selection.
    void UpdateVariationButtons();
    // "Mute/Unmute variations": every listed variation but the dynamics (kDynamics) of the current phrase.
    void MuteAllVariations(bool on);
    // What the rows report: the change is carried over to the other selected phrases, the track regenerates
    // and an undo step is recorded.
    void VariationParameterChanged(PhraseController* controller, int32_t index);
    void VariationMuteChanged(PhraseController* controller);
    // The program's variation preset store (shared with the track inspector); a test may lend its own.
    GenericPresetDB* VariationPresets();
    void SetVariationPresets(GenericPresetDB* store) { fVariationPresets = store; }
    // The presets panel's two callbacks: the current chain into data; the chain of a stored preset into the
    // selected phrases (always false, the panel stays open).
    void SaveVariationPreset(PBuffer* data);
    bool SelectVariationPreset(const char* group, const char* name);

    bool IsIdeaVariant() const { return fIdeaVariant; }
    PhraseInstance* CurrentPhrase() const { return fCurrentPhrase; }
    Track* CurrentTrack() const { return fCurrentTrack; }
    int32_t Position() const { return fPosition; }
    PhraseEditorElement2* SourceElement() const { return fSourceElement; }
    PhraseInstance* LastInspectedPhrase() const { return fLastInspected; }
    PhraseClipboard& Clipboard() { return fClipboard; }
    UITabGroup* PropertiesTabs() const { return fTabs; }
    UIElement* ActionsView() const { return fActionsView; }
    // Whether a paste has something to paste: entries, or the shared file while sharing is on.
    bool HasPasteSource() const;
    // The shared clipboard file of the application's data folder.
    std::string ClipboardFilePath() const;
    // How often the views were rebuilt (SetSelection and RefreshActions that ran).
    int32_t RebuildCount() const { return fRebuilds; }
    bool PhrasePreviewPlaying() const { return fPhrasePreviewPlaying; }
    // Whether an Auto-Harmonize search runs in the background (its Cancel button shows meanwhile).
    bool HarmonizeRunning() const { return fHarmonizeRun != nullptr; }
    bool VariationPreviewPlaying() const { return fVariationPreviewPlaying; }
    bool RhythmPreviewPlaying() const { return fRhythmPreviewPlaying; }
    bool AudioToMIDIPreviewPlaying() const { return fAudioToMIDIPreviewPlaying; }
    PhraseInstance* VariationPreviewTarget() const { return fVariationPreviewTarget; }
    // Where in the phrase the variation preview starts (the Generator page's timeline sets it) and where the
    // last one started in the song.
    void SetPreviewCursor(int32_t ticks) { fPreviewCursor = ticks; }
    int32_t PreviewCursor() const { return fPreviewCursor; }
    // The ruler above the Generator page's preview.
    class UITimelineView* GeneratorTimeline() const { return fGeneratorTimeline; }
    // Whether that ruler's cursor follows the playing phrase or variation preview.
    bool RulerFollowsPreview() const { return fRulerFollowing.load(); }
    int32_t VariationPreviewStart() const { return fVariationPreviewFrom; }

    // ---- saving into the libraries (UIPhraseInspectorSaving.cpp)
    // "Save phrase to library" for a copy of the definition in the window (null: the inspector's, else the
    // editor's), proposing the group (null: the generator-preset or last group) and the name (null: "New
    // Phrase"; the last name while "Persist Name" is on).
    void SavePhraseDialog(UIWindowBase* window, const PhraseDef& definition, const char* group,
                          const char* name);
    // The confirmations of the two dialogs: false when nothing was saved (an empty name, no library, a preset
    // in the way, a group or name the library refuses).
    bool SavePhraseToLibrary(const PhraseDef& definition, const std::string& group, const std::string& name,
                             const std::string& defaultGroup, UIWindowBase* window);
    bool SaveRhythmToLibrary(const PhraseDef& definition, const std::string& group, const std::string& name);
    // 'SavR': "Save rhythm to library" for the rhythm the phrase plays where it stands (its rhythm generator
    // run again, or its notes merged into hits), proposing the group (null: the rhythm generator's preset
    // group, the last rhythm group or "User") and "New Rhythm".
    void SaveRenderedRhythmDialog(const PhraseInstance& phrase, const char* group);
    // Its confirmation: false when nothing was saved. fromGenerator: the rhythm came from a rhythm
    // generator, whose preset group was proposed as defaultGroup.
    bool SaveRenderedRhythmToLibrary(const PhraseDef& rhythm, bool fromGenerator, const std::string& group,
                                     const std::string& name, const std::string& defaultGroup);
    // 'SaSR': every selected phrase of the source element into the phrase library under its own name and a
    // group from its category, replacing a user record of that name and group (a preset stays). The number
    // saved.
    int SaveSelectedPhrasesReplacing();
    // 'SaSP': every selected phrase of the source element into the phrase library (the rhythm library, as
    // its merged hits, while "Save as rhythm into the rhythm browser" is on) under the Actions view's group
    // and name, never replacing a record: a taken name (and every generated phrase without a typed name) gets
    // a number. The number saved.
    int SaveSelectedPhrases();
    UITextControl* SaveGroupField() const { return fSaveGroupField; }

    // ---- audio phrases into MIDI phrases (UIPhraseInspectorAudioToMIDI.cpp)
    // The page's settings: the target track id (-1: a new track "Audio to MIDI", whose id then becomes the
    // target) and whether the target is cleared first.
    VocalProcessorSettings& AudioToMIDISettings();
    // The settings as the program's settings keep them, under "audio_to_midi_settings" in the inspector's
    // state: read at construction (defaults for a missing or unreadable entry), written on every change.
    void LoadAudioToMIDISettings();
    void StoreAudioToMIDISettings();
    // The page "Convert audio phrases to MIDI" ('CauM').
    UIElement* PrepareAudioToMIDIPage();
    // Every selected audio phrase transcribed (by the method of the tab shown) into a phrase at its place on
    // the target track, one undo step; a phrase whose audio cannot be had is skipped. The transcription runs
    // on the worker "audio-to-midi" (at once without a window) and the results are placed when it is done.
    // The number of phrases sent to be transcribed.
    int32_t ConvertAudioPhrasesToMIDI();
    // Whether a batch is still being transcribed; the phrases the last finished batch placed.
    bool AudioToMIDIRunning() const { return !fAudioToMIDIRuns.empty() || fAudioToMIDIPreviewRun != nullptr; }
    // What the page's preview shows (null before its first transcription).
    const PhraseInstance* AudioToMIDIPreviewPhrase() const { return fAudioToMIDIPreviewPhrase.get(); }
    // How often the polyphonic preview ran the model over its audio: a change of the note thresholds only
    // extracts the notes again from the model output kept since.
    int32_t AudioToMIDIPreviewAnalyses() const;
    int32_t LastAudioToMIDIPlaced() const { return fLastAudioToMIDIPlaced; }

    // ---- dropped files into the libraries (UIPhraseInspectorFileConversions.cpp)
    // What the conversion dialogs ask for. tracks: the one dropped MIDI file's tracks to convert (every track
    // without a list).
    struct dropped_file_options
    {
        std::string group;
        int32_t conversion = 1; // 0 none, 1 to chord relative, 2 to scale relative
        bool crop = true;
        int32_t barLimit = 0; // 4/4 bars, 0: all
        bool saveLengths = true;
        bool nameFromFile = true;
        std::optional<std::vector<int32_t>> tracks;
    };
    // 'MFCo', 'MFCr', 'MFCp' confirmed: every path (a folder with its tree into a group of its name) into
    // the phrase, rhythm or progression library. The number of records made (folders of progressions are
    // not counted).
    int32_t ConvertDroppedFiles(uint32_t code, const std::vector<std::string>& paths,
                                const dropped_file_options& options);
    UITextControl* RenameField() const { return fRenameField; }

    // Persisted settings (bound by these names in the context's state).
    float audio_to_midi_preview_seconds = 5.0f;
    int32_t phrase_preview_play_n_times_option = 0;
    int32_t selected_property_tab = 0;
    int32_t set_notes_to_nearest_scale_chord_notes = 0;
    int32_t convert_articulations_when_abs_to_rel = 0;
    PString last_rhythm_group_str;
    PString last_phrase_group_str;
    PString last_phrase_name;
    PString last_convertto_generator_str;

private:
    // ---- commands (UIPhraseInspectorCommands.cpp); each true when the message was handled
    bool ConversionCommand(uint32_t code, PMessage* message);
    bool StructureCommand(uint32_t code, PMessage* message);
    bool HistoryCommand(uint32_t code);
    bool SelectionCommand(uint32_t code, PMessage* message);
    bool RegenerationCommand(uint32_t code, PMessage* message);
    bool GeneratorCommand(uint32_t code, PMessage* message);
    // 'SavP' and 'SaRH': the save dialogs for the definition the message carries (by pointer or ticket).
    bool SavingCommand(uint32_t code, PMessage* message);
    bool AudioToMIDICommand(uint32_t code, PMessage* message);
    // 'MFCo', 'MFCr', 'MFCp': the conversion dialog for the dropped files.
    bool FileConversionCommand(uint32_t code, PMessage* message);
    void SaveRhythmDialog(std::unique_ptr<PhraseDef> definition, const char* group, const char* name);
    UIWindowBase* SaveDialogWindow(UIWindowBase* given) const;
    // The Actions view's "To group:", "Rename to:" and "Save as rhythm into the rhythm browser" rows.
    void AddSaveSelectionOptions();
    // 'mvup' / 'mvdn': every phrase of the editor selection one transposition up or down.
    void TransposeSelectionStep(bool up);
    // 'Aud!', 'ImpA', 'MMo!': the requests this inspector hands to the main editor and the recaster.
    bool HandOverCommand(uint32_t code, PMessage* message);
    UIElement* SaveDialogForm(const char* group, const char* name, bool withNameOptions,
                              UITextControl** groupField, UITextControl** nameField);
    // ---- the General and Chord pages (UIPhraseInspectorProperties.cpp)
    bool PropertiesCommand(uint32_t code, PMessage* message);
    void AddGeneralRows(PhraseInstance* phrase, const std::vector<PhraseInstance*>& selection, float labels);
    void AddChordRows(PhraseInstance* phrase, float labels);
    void AddIdeaLengthRow(PhraseInstance* phrase, float labels);
    void ChangeLength(PhraseInstance* phrase, int32_t length);
    // The idea variant's length: a generator is generated again for it, a plain phrase's notes stretch with
    // it. False, and nothing changes, when the phrase is none of the composition's idea phrases any more.
    bool ChangeIdeaLength(PhraseInstance* phrase, int32_t length);
    // Whether phrase is a candidate of one of the composition's idea tracks; the pointer is compared only,
    // so a phrase the composition let go is never read.
    bool IsIdeaPhrase(PhraseInstance* phrase) const;
    // Regeneration for a generator phrase whose length the user set, its motive melody drawn anew at once.
    void RequestGeneratorLength(PhraseDef& def);
    void ChooseVoicing(const char* command);
    void ScaleContextChanged();
    // Every selected phrase through edit, its track marked for a whole new rendering.
    void ForSelected(const std::function<void(PhraseInstance*)>& edit);
    // "TrackContentsChanged" to the others at once and, when the inspector hears it too, to itself after the
    // running control's handler has returned (the rebuild deletes that control).
    void AnnounceContents(bool toSelf);
    void ForgetPropertyControls();
    // "Convert to 'Percussion Generator'": every selected phrase becomes a percussion generator with one row
    // per pitch it plays, each row playing that pitch's notes as a hand-edited rhythm.
    void ConvertSelectionToPercussionGenerators();
    // The working position as the timeline's primary format writes it.
    std::string PositionText(int32_t ticks) const;

    // ---- variations (UIPhraseInspectorVariations.cpp)
    bool VariationCommand(uint32_t code, PMessage* message);
    // The variation of the list's selected row in the current phrase's chain; null without one.
    PhraseController* SelectedVariation() const;
    void OpenAddVariationMenu(UIButton* button);
    void OpenVariationPresets(UIButton* button);

    // ---- harmonising (UIPhraseInspectorHarmonize.cpp)
    bool HarmonizeCommand(uint32_t code, PMessage* message);
    // The Harmonize page's options (UIPhraseInspectorHarmonizeView.cpp).
    bool HarmonizeOptionCommand(uint32_t code, PMessage* message);

    // ---- adding from the phrase library (UIPhraseInspectorAdding.cpp)
    bool AddingCommand(uint32_t code, PMessage* message);
    // A copy of the phrase the adding commands add: the browser's choice, else the library's chord generator.
    std::unique_ptr<PhraseDef> BrowserPhrase() const;
    // A selected instance of the definition; a definition without length gets the editor's generated length.
    std::unique_ptr<PhraseInstance> NewPhraseFrom(const PhraseDef& def, int32_t position) const;
    // 'C2pg': every selected phrase becomes a phrase of the generator "last_convertto_generator_str".
    void ConvertSelectionToGenerator();
    // 'rhyt': the edited copy's rhythm comes from the rhythm generator of that name from now on.
    void ChooseRhythmGenerator(PhraseInstance& edited, const char* name);
    // Whose musical context the edited copy is regenerated in.
    PhraseInstance* RegenerationTarget() const;
    void SplitPhrases(const std::vector<PhraseInstance*>& phrases);
    void JoinPhrases(const std::vector<PhraseInstance*>& phrases, bool leaveSelection);
    bool RepeatPhrase(int32_t until, bool ghosts);
    void RemoveSelectedPhrases();
    // Takes the editor's selected phrases off their tracks; the caller holds the window's lock.
    void TakeSelectedPhrasesOff(Song& song);
    void UnghostPhrases(const std::vector<PhraseInstance*>& phrases);
    void ExtractIntoNewTrack();
    void DuplicateIntoEveryTrack();

    // ---- clipboard (UIPhraseInspectorClipboard.cpp)
    bool ClipboardCommand(uint32_t code);
    void CopySelected();
    void PasteIntoSelectedTrack();
    void Paste();
    bool SharedClipboard() const;

    // ---- previews (UIPhraseInspectorPreviews.cpp)
    bool PreviewCommand(uint32_t code, PMessage* message);
    bool PhrasePreview();
    bool VariationPreview();
    // The variation preview's renderer ended: the phrase gets its own notes back.
    void VariationPreviewEnded();
    // The Generator page's ruler follows the inspector's preview renderer; songStart is the song tick the
    // phrase starts at in the renderer's song (the ruler counts from the phrase's start).
    void FollowPreviewOnRuler(int32_t songStart);
    // The preview ended or stopped: the ruler's cursor goes back to where the variation preview starts.
    void StopFollowingPreviewOnRuler();

    // ---- the Rhythm and Generator pages (UIPhraseInspectorGeneratorView.cpp)
    void ForgetGeneratorViewElements();
    void SetAutoApplyFromView(bool on);
    UIDropTarget* MakeRhythmDropTarget();
    // A drop target's arrow: while on, each new selection of the rhythm browser goes to apply (the one
    // already selected waits for the next); off, or the target gone, it hears no more.
    void FollowRhythmBrowser(UIDropTarget* target, std::function<void(PhraseDef*)> apply);
    void UnfollowRhythmBrowser(UIDropTarget* target);
    // The notes of a MIDI file dropped as a rhythm: the first phrase of its first sixteen tracks. False (with
    // the feedback for a file of empty tracks) when there is none.
    bool DroppedFileRhythm(const char* file, PhraseNoteList* notes);
    // 'regn' on the window's looper (at once without a window).
    void PostRegeneration();
    // A panel's edit: 'regn' for the edited copy as it stands (no new seeds) on the window's looper, once the
    // control's handler has returned; with rebuild the pages are built again after it.
    void PostPanelRegeneration(bool rebuild);
    // A command for the window's main handler, which relays it to this inspector: posted to the window's
    // looper, so it runs once the control's handler has returned (dispatched at once without a window).
    void PostToWindowHandler(const PMessage& message);
    // A rhythm of the percussion panel was edited: 'pgR!' to the window, which runs the generator again.
    void PostRhythmEdited(PhraseController* rhythm, int32_t reason);
    // The percussion panel's command on the window thread: a row's own regeneration once its wait is over.
    bool PercussionCommand(uint32_t code, PMessage* message);
    // 'RPr!' opens the rhythm processing panel; its "Reset all settings" comes back as 'RPrs'.
    bool RhythmProcessingCommand(uint32_t code, PMessage* message);
    void RegeneratePercussionRow(int32_t row);
    // An open drum row's drop target for a rhythm of its own and its pattern length; rhythm is the row's
    // rhythm generator, which a dropped rhythm replaces.
    UIElement* MakePercussionRowRhythmRow(std::unique_ptr<PhraseController>& rhythm, int32_t phraseLength);
    // The drum rows' previews show the hits of the copy as the last regeneration left them.
    void RefreshPercussionRowPreviews();
    void RebuildGeneratorPages();
    // The phrase browser's selected phrases appended to the container's list, up to a phrase container.
    void AddBrowserSelectionToContainer(PhraseController& controller);

    // ---- the common steps of the commands
    std::vector<PhraseInstance*> ElementSelection();
    // The source element when the song view still shows it; otherwise it is forgotten and null.
    PhraseEditorElement2* LiveSourceElement();
    Song* CurrentSong() const;
    void Mark(PhraseInstance* phrase);
    void Do(const char* format, ...);
    void PostTrackContents(bool toSelf);
    void PostSelectionChanged();
    void Broadcast(const char* name, bool toSelf);
    void Upd();
    // One undo step of a note edit of that kind, labelled as the song view labels its own ("Phrase replaced"
    // for 13).
    void RecordNoteEditStep(int kind);
    static constexpr int kPhraseReplacedEdit = 13;
    void Relayout();
    void ErrorFeedback(const char* text);
    void InfoFeedback(const char* text);
    Context* SongEditor() const;
    void HandleEvent(PMessage* message);
    void Rebuild();
    // The target of the previews and regenerations: the current phrase, else the editor's first selected.
    PhraseInstance* TargetPhrase() const;

    TESKEditor* fEditor = nullptr;
    bool fIdeaVariant = false;
    // The save dialogs' choices: keep the typed name, count it up after each save, and (once a generator
    // phrase was saved elsewhere) stop proposing the generator-preset group.
    bool fPersistName = false;
    bool fAutoIncrement = false;
    bool fKeepPhraseGroup = false;
    bool fKeepRhythmGroup = false;
    // The texts kept in the inspector's state under their keys.
    struct stored_text
    {
        const char* key;
        PString UIPhraseInspector::*member;
        const char* initial;
    };
    static std::array<stored_text, 4> StoredTexts()
    {
        return {{{"last_rhythm_group_str", &UIPhraseInspector::last_rhythm_group_str, ""},
                 {"last_phrase_group_str", &UIPhraseInspector::last_phrase_group_str, ""},
                 {"last_phrase_name", &UIPhraseInspector::last_phrase_name, ""},
                 {"last_convertto_generator_str", &UIPhraseInspector::last_convertto_generator_str,
                  "Arpeggiator"}}};
    }
    PhraseInstance* fCurrentPhrase = nullptr;
    Track* fCurrentTrack = nullptr;
    int32_t fPosition = 0;
    PhraseEditorElement2* fSourceElement = nullptr;
    PhraseInstance* fLastInspected = nullptr;
    PhraseInstance* fPendingEditTarget = nullptr;
    PhraseInstance* fRhythmEditTarget = nullptr;
    bool fRhythmEditReset = true;
    int32_t fTimelinePosition = 0;
    UITabGroup* fTabs = nullptr;
    UIElement* fPages[6] = {};
    UIElement* fActionsView = nullptr;
    PhraseEditorElement2* fGeneratorEdit = nullptr;
    // Whether the Generator page built fGeneratorEdit (a rebuild forgets only its own).
    bool fGeneratorEditBuilt = false;
    std::unique_ptr<PhraseInstance> fRhythmWorkPhrase;
    UIButton* fApplyButton = nullptr;
    PhraseEditorElement2* fRhythmPreview = nullptr;
    ManualRhythmEditor* fManualRhythm = nullptr;
    class UITimelineView* fGeneratorTimeline = nullptr;
    // The rhythm processing panel: a child context (released with this one) and its content group.
    UIInspector* fRhythmInspector = nullptr;
    UIElement* fRhythmProcessingView = nullptr;
    class UISliderControl2* fProcessingLengthSlider = nullptr;
    class UISliderControl2* fProcessingRestSlider = nullptr;
    std::unique_ptr<PhraseInstance> fRhythmPreviewPhrase;
    std::unique_ptr<MIDIDropContext> fMIDIDrops;
    UIButton* fLoopButtons[2] = {};
    bool fPhrasePreviewPlaying = false;
    bool fVariationPreviewPlaying = false;
    bool fRhythmPreviewPlaying = false;
    PhraseInstance* fVariationPreviewTarget = nullptr;
    int32_t fPreviewCursor = 0;
    int32_t fVariationPreviewFrom = 0;
    // Read by the ruler's tracking thread (under the window's lock) through the cursor callback.
    std::atomic<bool> fRulerFollowing{false};
    int32_t fRulerFollowStart = 0;
    PhraseClipboard fClipboard;
    int32_t fConversionAlgorithm = 3;
    int32_t fChordTrackConversion = 0;
    bool fPanelUpdate = true;
    bool fPanelKeep = true;
    std::function<std::unique_ptr<PhraseDef>()> fBrowserPhrase;
    PString fRuleSetName;
    // The Auto-Harmonize search on its thread; shared with that thread, which never sees the inspector.
    struct harmonize_run;
    std::shared_ptr<harmonize_run> fHarmonizeRun;
    void FinishHarmonize(const std::shared_ptr<harmonize_run>& run);
    void CancelHarmonize();
    void WriteHarmony(MelodyHarmonyJob& job, bool harmonyTrack);
    VariationDB* fVariationLibrary = nullptr;
    UIList* fVariationList = nullptr;
    UIButton* fAddVariationButton = nullptr;
    UIButton* fRemoveVariationButton = nullptr;
    UIButton* fRemoveAllVariationsButton = nullptr;
    UIButton* fVariationUpButton = nullptr;
    UIButton* fVariationDownButton = nullptr;
    UIButton* fMuteAllButton = nullptr;
    GenericPresetDB* fVariationPresets = nullptr;
    bool fAutoApply = false;
    // The edit code of the hand edit being applied (-1: a generator change): names the undo step.
    int fNoteEditKind = -1;
    bool fSliderDragging = false;
    float fUnit = 12.0f;
    int32_t fRebuilds = 0;
    // The General and Chord pages' state that outlives their rebuilds: the resize mode next to "Length:" and
    // the one of the previous length change, and the unit the length control showed for its phrase.
    V5ResizeMode fResizeMode = V5ResizeMode::kSetGeneratorLength;
    V5ResizeMode fPreviousResizeMode = V5ResizeMode::kSetGeneratorLength;
    const PhraseInstance* fLengthShown = nullptr;
    int32_t fLengthUnit = 0;
    // The values the pages' choice controls are bound to, refilled at every build.
    int32_t fMagnetChoice = 0;
    int32_t fLockChoice = 0;
    int32_t fTransposeChoice = 0;
    int32_t fStateChoice = 0;
    UITextControl* fNameField = nullptr;
    std::unique_ptr<VocalProcessorSettings> fAudioToMIDI;
    // The batches being transcribed (window thread only) and the worker that transcribes them, made on
    // first use; the worker and its queue are reached under fWorkerLock only.
    struct audio_to_midi_item;
    struct audio_to_midi_run;
    struct audio_to_midi_queue;
    std::vector<std::shared_ptr<audio_to_midi_run>> fAudioToMIDIRuns;
    int32_t fLastAudioToMIDIPlaced = 0;
    std::mutex fWorkerLock;
    std::unique_ptr<BackgroundWorker> fAudioToMIDIWorker;
    std::shared_ptr<audio_to_midi_queue> fAudioToMIDIQueue;
    void ShowAudioToMIDIProgress(const std::shared_ptr<audio_to_midi_run>& run, int32_t number);
    void FinishAudioToMIDI(const std::shared_ptr<audio_to_midi_run>& run);
    // The batch's progress with its Cancel button, on the window the batch was started in.
    void OpenAudioToMIDIProgress(const std::shared_ptr<audio_to_midi_run>& run);
    // The batch ends unplaced: the target track stays as it was and no step is written.
    void CancelAudioToMIDI(const std::shared_ptr<audio_to_midi_run>& run);
    // Every batch and preview ends unplaced; returns once the worker's run has stopped (at its next piece or
    // window), so that nothing of it runs after the inspector.
    void StopAudioToMIDI();
    // The page's preview: the first "audio_to_midi_preview_seconds" of the first selected audio phrase,
    // transcribed on the worker and shown in the page's piano roll (while the page is open). Without restart
    // the polyphonic method keeps the model output of the audio it analysed last.
    void UpdateAudioToMIDIPhrasePreview(bool restart);
    // Each method's settings on the page (the finer ones only with Shift held).
    void AddPolyphonicAudioToMIDIControls(UIElement* page, VocalProcessorSettings& settings);
    void AddMonophonicAudioToMIDIControls(UIElement* page, VocalProcessorSettings& settings);
    void FinishAudioToMIDIPreview(const std::shared_ptr<audio_to_midi_run>& run);
    bool AudioToMIDIPageOpen() const;
    std::shared_ptr<audio_to_midi_run> fAudioToMIDIPreviewRun;
    // The polyphonic preview's model output, from the page's opening to its closing; only the worker reads
    // or writes what it holds.
    struct audio_to_midi_analysis;
    std::shared_ptr<audio_to_midi_analysis> fAudioToMIDIAnalysis;
    void ReleaseAudioToMIDIAnalysis();
    std::unique_ptr<PhraseInstance> fAudioToMIDIPreviewPhrase;
    PhraseEditorElement2* fAudioToMIDIPreviewElement = nullptr; // valid while the page is open
    bool fAudioToMIDIPreviewPlaying = false;
    int32_t fAudioToMIDIInstrument = -1; // the "Use:" choice (GetInstrumentTarget)
    // 'PrAM': the preview phrase played (or stopped) with the chosen instrument.
    bool PlayAudioToMIDIPreview();
    bool StartAudioToMIDIRun(const std::shared_ptr<audio_to_midi_run>& run);
    static void TranscribeAudioToMIDIItem(audio_to_midi_run& run, size_t index);
    static bool ShareAudioForTranscription(Song& song, PhraseInstance* audio, float seconds,
                                           audio_to_midi_item* item);
    uint32_t fAudioToMIDILayer = 0;
    // The Actions view's save fields; valid until its next rebuild.
    UITextControl* fSaveGroupField = nullptr;
    UITextControl* fRenameField = nullptr;
    UIButton* fUseChordBox = nullptr;
    UIButton* fUseScaleBox = nullptr;
    UIButton* fAutoScaleBox = nullptr;
    UIChordController2* fChordEditor = nullptr;
    UIScaleController2* fScaleEditor = nullptr;
    UIMenuField* fVoicingField = nullptr;
    UIMenuField* fMagnetMenu = nullptr;
    UIMenuField* fLockMenu = nullptr;
    UIMenuField* fArticulationField = nullptr;
    UISliderControl* fTransposeSlider = nullptr;
    UIElement* fTransposeModeControl = nullptr;
    // The generator panels' state: the host of the panel last built, the strum panel's "Options" button, the
    // piano panel's extension rows, the percussion rows' previews, and a token the window timers check.
    UIElement* fPanelHost = nullptr;
    UIButton* fStrumOptionsButton = nullptr;
    int fPianoExtensions = 0;
    UIElement* fPianoExtensionRows = nullptr;
    std::vector<std::unique_ptr<PhraseInstance>> fPercussionRowPhrases;
    std::vector<int16_t> fPercussionRowNotes;
    // Read by the window's tick thread, which runs the timers; cleared by the destructor.
    std::shared_ptr<std::atomic<UIPhraseInspector*>> fPanelAlive;
    // The voicing the open voicing editor works on; it reaches the phrases only while they are in the song.
    PString fVoicingEditText;
};

// Fills the editor's "UIPhraseInspector" and "UIPhraseInspectorPE" slots: the regular inspector and the idea
// tool's, children of the editor's context; the regular one also answers the AI assistant's phrase replies.
void RegisterPhraseInspector(TESKEditor& editor);
