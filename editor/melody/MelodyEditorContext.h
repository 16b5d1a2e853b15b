#pragma once

#include "framework/Context.h"
#include "framework/PPoint.h"
#include "framework/PString.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MelodyEditorSettings;
class PMessage;
class Instrument;
class PhraseDef;
class PhraseEditorElement2;
class PhraseInstance;
class RTSongRendererHandler;
class TESKEditor;
class UIButton;
class UIChordsHeader;
class MIDIDropContext;
class Song;
class GenericPresetDB;
class PBuffer;
class PhraseNoteList;
class UIScaleController2;
class UIScrollGroup;

// One item of the generation options' chord rules menu (code 0: a separator).
struct melody_chord_option
{
    std::string label;
    uint32_t code = 0;
    bool marked = false;
};
class UIElement;
class UIElementWindow;
class UIMenuField;
class UIMenuItem;
class UIPopUp;
class UIMelodyEditorHeader;
class UITextControl;
class UITimelineView;
class UIWindowBase;

// The "Melody Editor" page's state: the "Motive Generator" phrase being edited (its generator holds the
// melody settings), the working instance the melody is rendered into, the page's persisted preferences, the
// history of the settings and the links to the page's elements. Every edit changes the settings and ends in
// UpdateMelody, so what the page shows is always the engine's rendering of them.
//
// Everything runs on the editor window's thread.
class MelodyEditorContext : public Context
{
public:
    static constexpr const char* kContextName = "melodyeditor";
    static constexpr int32_t kContextLevel = 50;
    static constexpr int32_t kHistoryLimit = 32;
    static constexpr int32_t kMaxMotives = 8;
    static constexpr int32_t kTicksPerQuarter = 256;

    // Where the "Apply changes" button stands, with its help text.
    struct apply_state
    {
        bool enabled = false;
        const char* helpText = "";
    };

    MelodyEditorContext(Context* parent, RTSongRendererHandler* hub, TESKEditor* editor = nullptr);
    ~MelodyEditorContext() override;
    // The page's commands: 'EdPI' ("instance": a composition phrase to open), 'GEN!', 'MUT!', 'GenM', 'GenR',
    // 'Gene' (both, when the letters agree), 'Add1', 'Dupl', 'RemS', 'RstV', 'Glue', 'DupM', 'Splt' (the
    // section under the play position, cut there), 'ME>>' preview, 'MElo' loop, 'HUnd' and 'HRed'.
    bool MessageReceived(PMessage* message) override;

    // ---- the edited phrase
    PhraseDef* Definition() const { return fDefinition.get(); }
    PhraseInstance* WorkInstance() const { return fWorkInstance.get(); }
    // The definition's melody settings; null only while the definition has no generator.
    MelodyEditorSettings* Settings() const;
    PhraseInstance* CompositionInstance() const { return fCompositionInstance; }
    bool EditingLibraryPhrase() const { return fEditingLibraryPhrase; }

    void CreateDefaultPhrase();
    void ResetToNewMelody(bool redraw);
    // Opens a phrase of the composition; a phrase of another generator shows the error and starts anew.
    void EditPhraseInstance(PhraseInstance* instance);
    // Opens a definition of the phrase library under its name and group (empty: none).
    void EditLibraryPhrase(const PhraseDef& definition, const char* group);
    // The composition instance went away: the page keeps its melody but no longer applies to it.
    void ForgetCompositionInstance(PhraseInstance* instance);
    // The editor's song was replaced (an undo step, a reverted history entry): the page applies to the same
    // phrase of the new song, found by its id, or to none when the new song does not have it.
    void CompositionSongReplaced(Song* song);

    // Renders the settings into the working instance and refreshes the piano roll; rebuildHeaders also
    // rebuilds the section grid, recordHistory pushes a snapshot.
    void UpdateMelody(bool rebuildHeaders, bool recordHistory);
    void RefreshChordBands();
    apply_state ApplyState() const;
    // "Apply changes": into the library record, or into the composition phrase (named with its version
    // advanced when the name field was not changed) as one step of the editor's history. False when nothing
    // was applied.
    bool ApplyChanges();
    // "Save as": the melody as a new phrase of the library under the name and group fields (their "{...}"
    // variables expanded). Null when saved, else what was shown or asked; with Auto Increment the name field
    // counts on.
    const char* SaveAsLibraryPhrase();
    // "Add to clipboard": the melody, as one phrase of its own, becomes the phrase clipboard's content (the
    // one the composition pastes from).
    void AddToClipboard();
    // Where that copy goes; unset: the phrase inspector's clipboard.
    std::function<void(PhraseInstance*)> copyToClipboard;
    // The yes/no question of an existing name; unset, the window asks.
    std::function<bool(const char* title, const char* text)> askYesNo;
    void UpdateApplyButton();

    // ---- history of the settings
    void ClearHistory();
    // A copy of the settings after the current one; a redo tail is dropped, the oldest beyond the limit too.
    void PushHistory();
    bool CanUndo() const { return fHistoryIndex > 0; }
    bool CanRedo() const { return fHistoryIndex >= 0 && fHistoryIndex + 1 < CountHistory(); }
    bool Undo();
    bool Redo();
    int32_t CountHistory() const { return static_cast<int32_t>(fHistory.size()); }
    int32_t HistoryIndex() const { return fHistoryIndex; }

    // ---- section and melody commands (MelodyEditorCommands.cpp). A section is an index into the
    // settings' sections; -1 takes the hovered section, and a command without one does nothing.
    void GenerateNewMelody();
    // The melody of the settings' present seeds (GenerateNewMelody after reseeding them from the clock).
    void GenerateMelodyFromSeeds();
    void MutateWholeMelody();
    void GenerateMotiveAndRhythm(int32_t section);
    void GenerateNewMotive(int32_t section);
    void GenerateNewRhythm(int32_t section);
    void GenerateRhythmByDensity(int32_t section);
    void AppendSection();
    void InsertRest(int32_t section, int32_t length);
    // "Insert Rest:" with a rest of 1/4 to 4/4 to put after the section (MelodyInsertRest.cpp): the content,
    // which the caller owns, and the pop-up at a window point that shows it.
    UIElement* PrepareInsertRestMenu(int32_t section);
    void ShowInsertMenu(PPoint where, int32_t section);
    void NewMotiveForSection(int32_t section);
    void CloneMotive(int32_t section);
    void SplitSection(int32_t section, int32_t offset);
    void GlueSectionWithNext(int32_t section);
    void DuplicateMelody();
    void RemoveUnusedMotives();
    void RenderMotiveWithVariations(int32_t section);
    void RemoveSection(int32_t section);
    // The live part of a drag of the section's right edge: the length at the press plus whole quarters,
    // never under one quarter; re-rendered without a history step.
    void ResizeSection(int32_t section, int32_t lengthAtPress, float dx, float pixelsPerQuarter);
    // The end of the drag: the chords track fits the new length and one history step is recorded.
    void FinishResize();
    // Sets a section's motive (and with it the rhythm) or rhythm letter, then re-renders.
    void ChooseLetter(int32_t section, bool motiveRow, int32_t letter);
    // Turns a section into a rest.
    void MakeRest(int32_t section);
    // A copy of the section right after it.
    void DuplicateSection(int32_t section);
    // The section's transformations and variations are cleared.
    void ResetVariations(int32_t section);

    // The start tick of the section (the sum of the lengths before it); 0 outside the sections.
    int32_t SectionStart(int32_t section) const;
    // The section that holds the tick (a section of length 0 only its start tick); -1 past the melody.
    int32_t SectionAtTick(int32_t tick) const;
    int32_t HoveredSection() const { return fHoveredSection; }
    void SetHoveredSection(int32_t section) { fHoveredSection = section; }
    // The piano roll's section hover: the section becomes the settings' current one and is shown without
    // its variations (no history step).
    void SelectSection(int32_t section);

    // ---- note editing in the piano roll (MelodyNoteEditing.cpp). Each edit takes the notes back into the
    // motives of the sections it touched and re-renders with one history step.
    // The roll's edit: its two lists of note starts (before and after the edit) name the sections.
    void TakePianoRollEdit();
    // origins: the starts the edited notes had, targets: where they are now (paired by index).
    void TakeEditedNotes(const std::vector<int32_t>& origins, const std::vector<int32_t>& targets);
    void RemoveSelectedNotes();
    // The selection keeps to the section under the mouse (else the one at the play position).
    void KeepSelectionInSection();
    // False when no note was selected (the clipboard is kept).
    bool CopySelectedNotes();
    void CutSelectedNotes();
    // The clipboard's notes at the play position.
    void PasteNotes();
    // The roll's quantize with the page's division (quantize).
    void QuantizeNotes();
    // The page's own note clipboard, starts counted from its first note.
    std::vector<PhraseNoteEvent> noteClipboard;
    int32_t quantize = 0;

    // ---- preview (MelodyPreview.cpp)
    // The song Preview plays: the melody as the settings render it now on instrument, with the chords track
    // when the chords play along. Null without an instrument.
    std::unique_ptr<Song> CreatePreviewSong(const Instrument* instrument);
    // Starts the melody alone on the preview instrument, or stops it when it plays.
    void StartPlayback();
    // The song with the edited composition phrase muted, from that phrase's start; stops the song when it
    // plays.
    void PlayCompositionWithMelody();
    // The preview's end, on the window's thread: the ruler stops following and goes back to where the
    // preview started, the Preview button is released, the song stops and the composition phrase is
    // unmuted.
    void PreviewEnded();
    UIButton* PreviewButton() const { return fPreviewButton; }
    // The "Playback Options" pop-up's content (MelodyPlaybackOptions.cpp); the caller owns it.
    UIElement* PreparePlaybackOptionsMenu();
    bool IsRulerFollowingPreview() const { return fFollowingPreview; }
    // The window of the page (null before it is shown).
    UIWindowBase* PageWindow() const { return Window(); }
    // The ruler's position when the preview started.
    int32_t previewStartPosition = 0;
    bool IsPreviewPlaying();
    // False when no preview was running.
    bool StopPreview();
    // Where the preview sounds; tests give their own. Unset: the editor's preview instrument.
    std::function<const Instrument*()> previewInstrument;
    // The chords track plays with the melody (at chordsVelocity, in root position or with voice leading) on
    // the chords instrument: a track of the composition by its index or a preview slot; tests give their own.
    int32_t playChordsTrack = 0;
    int32_t chordsRootPosition = 0;
    int32_t chordsVelocity = 100;
    int32_t chordsInstrumentIndex = -1;
    std::function<const Instrument*()> previewChordsInstrument;
    // The hub's key of the page's preview renderer.
    void* PreviewKey() { return &fPreviewKey; }
    int32_t loop = 0;

    // ---- MIDI drag-out (MelodyDragOut.cpp)
    // Writes "MelodyDrag.mid" into a new drag folder; its path, or empty when it could not be written.
    std::string WriteMelodyDragFile();
    // Starts a drag of that file out of the window.
    bool StartMelodyDrag(UIElementWindow* window);

    // ---- the page (MelodyEditorPanel.cpp)
    UIElement* CreatePanel();
    UIElement* Panel() const { return fPanel; }
    PhraseEditorElement2* PianoRoll() const { return fPianoRoll; }
    // The ruler around the piano roll (play cursor and play range).
    UITimelineView* TimelineView() const { return fTimelineView; }
    // The play range was edited on the ruler: a playing preview takes it at once.
    void TimelineRangeChanged();
    // The scroll group around the ruler's view; its bar scrolls the melody and its thumb's ends zoom it.
    UIScrollGroup* TimelineScroll() const { return fTimelineScroll; }
    // The grid, the ruler and the roll show the whole melody again, scrolled to its start.
    void FitMelodyToView();
    // The same in the song view's zoom animation: 20 steps 17 ms apart by the window's loop clock, each
    // under the window lock, the scale and the scroll going 40 % of the way each step and landing on the
    // fit at the last. At once without a window, or when the whole melody shows already.
    void ZoomMelodyOut();
    // Pixels per quarter note chosen by zooming (the ruler, the roll or the scroll bar); 0 while the whole
    // melody fits the page's width.
    float timelineZoom = 0;
    UIMelodyEditorHeader* Header() const { return fHeader; }
    UIChordsHeader* ChordsHeader() const { return fChordsHeader; }
    UIButton* ChordsButton() const { return fChordsButton; }
    // The chords switch: the chords row shows or hides; an empty chords track gets "C Am F G" over the
    // melody; the melody is re-rendered with a history step.
    void SetChordsTrackEnabled(bool on);
    // A changed velocity randomness draws two new seeds; the value and the seeds go to every section.
    void SetVelocityRandomness(float value);
    UIButton* ApplyButton() const { return fApplyButton; }
    UIButton* UndoButton() const { return fUndoButton; }
    UIButton* RedoButton() const { return fRedoButton; }
    UITextControl* NameField() const { return fNameField; }
    UITextControl* GroupField() const { return fGroupField; }
    void UpdateHistoryButtons();
    // The "Generation Options" pop-up's content (MelodyGenerationOptions.cpp); the caller owns it.
    UIElement* PrepareGenerationOptionsMenu();
    // The melody length as the options show it: whole bars of the signature and the quarters beyond.
    int32_t GenerationBars() const;
    int32_t GenerationQuarters() const;
    // At least one bar, at most 32, plus 0 to 64 quarters.
    void SetGenerationLength(int32_t bars, int32_t quarters);
    // Its Motive tab's global melody options and its Variations tab (MelodyOptionPanels.cpp,
    // MelodyGenerationOptions.cpp); the caller owns them.
    UIElement* GetGlobalMelodyOptionsUI();
    UIElement* GetGlobalVariationOptionsUI();
    // The chord rules menu over a chords track: its items marked from the rules, and the rules after one is
    // chosen (the first-note bits and the beat bits are each one choice).
    static std::vector<melody_chord_option> ChordOptionsMenuItems(int32_t rules);
    static int32_t ChooseChordOption(int32_t rules, uint32_t code);
    // The "Chord Options:" field's menu, filled as it opens with the current rules marked, and its choice.
    void BuildChordOptionsMenu(UIPopUp* menu);
    void ChordOptionsItemSelected(UIMenuField* field, UIMenuItem* item);
    // The "Mutation Options" pop-up's content (MelodyMutationOptions.cpp); the caller owns it.
    UIElement* PrepareMutationOptionsMenu();
    // The content of a section's "Generation Settings..." (MelodySectionOptions.cpp); the caller owns it.
    UIElement* PrepareSegmentOptionsMenu(int32_t section);
    // A section's variation list (MelodyVariationList.cpp): one row per variation with its check box,
    // "random" button and parameters, writing straight into the section; the caller owns it.
    UIElement* PrepareVariationsList(int32_t section);
    // A variation of the section changed: re-rendered with an undo step, the grid redrawn.
    void SectionVariationsChanged();
    // ---- MIDI files dropped on the page (MelodyMIDIDrop.cpp). A file that cannot be imported shows the
    // import's error and changes nothing.
    // On the piano roll: the first phrase of the file becomes one section whose motive holds its notes in the
    // file's scale, its chords the chords track's; the scales that also fit the notes join "More". Whether
    // the melody was replaced.
    bool LoadDroppedMIDI(const char* path);
    // On the chords row: the file's chords (a MusicXML file's chord symbols), fitted to the chords track's
    // length, replace the track's.
    bool ImportChordsFromFile(const char* path);
    // "More": the other scales found for dropped notes, kept for as long as the page exists.
    const std::vector<Scale>& OtherScales() const { return fOtherScales; }
    // The notes are re-expressed in the other scale at index (clamped), which becomes the page's scale: the
    // melody sounds the same.
    void ApplyOtherScale(int32_t index);
    void ShowOtherScalesMenu(UIButton* button);
    UIButton* MoreButton() const { return fMoreButton; }
    // ---- melody presets (MelodyPresets.cpp): the generation settings and the melody in a 'MelX' chunk,
    // saved one file a preset in the "MelodyPresets" folder.
    static constexpr int32_t kPresetVersion = 4;
    void FlattenPreset(PBuffer& out) const;
    // Reads versions 1 to 4: 0, or -1 for data that is no preset, ends early or holds an unreadable scale,
    // settings or chords (what was read before stays; the melody is re-rendered from it by the caller).
    int32_t UnflattenPreset(PBuffer& in);
    // The notes of a preset shown in the piano roll as they were stored, within the melody's length.
    void ShowStoredNotes(const PhraseNoteList& notes);
    GenericPresetDB& Presets();
    // A store in another folder (tests).
    void SetPresetsFolder(const char* folder);
    // The preset's state replaces the page's, re-rendered with an undo step; a damaged one says so. Whether
    // the preset was read whole.
    bool LoadPreset(const char* group, const char* name);
    void ShowPresetsMenu(UIButton* button);
    // The page became the shown tab: the first time the ruler fits the whole melody; once ever, a bubble
    // at "Generate Melody" says how to start. The bubble's layer, or 0.
    uint32_t ShowFirstHint();
    static constexpr const char* kFirstHintText =
        "['info'] [b]Click to generate melody![/b]\n       Right-click for options.";
    // Its rhythm options of the section's rhythm pattern and melody options of its motive
    // (MelodyOptionPanels.cpp); the caller owns them. Every change is written at once; nothing regenerates.
    UIElement* GetRhythmOptionsUI(int32_t section);
    UIElement* GetMelodyOptionsUI(int32_t section);
    // The last built panels show their options again (after a mutation), without running their hooks.
    void UpdateRhythmOptionsUI();
    void UpdateMelodyOptionsUI();
    // A panel went with its pop-up.
    void ForgetOptionPanel(const UIElement* panel);
    // One of its buttons: 'GRhy' generate rhythm, 'GMel' generate melody (ctrl: both), 'MRhy' and 'MMel'
    // mutate the options (by 0.3, secondary by 1.0).
    void RunSectionOption(int32_t section, uint32_t command, bool secondary, bool ctrl);
    // ---- the motive formula (MelodyFormulaField.cpp): moves between consecutive notes, "r" repeat, "R"
    // repeat the note before the last, "u"/"d" step, "U"/"D" leap.
    static bool IsValidMelodyFormula(const char* text);
    // The formula field's text entered for the section's motive: refused with feedback when it holds another
    // character (the formula and the notes stay), else stored and applied. Whether it was applied.
    bool ApplyMelodyFormulaText(int32_t section, const char* text);
    // Re-pitches the section's motive by its formula from the section's start; one history step.
    void ApplyFormulaToMotive(int32_t section);
    // The formula field of the last "Generation Settings..." built (null when none is open).
    UITextControl* FormulaField() const { return fFormulaField; }
    // The field went with its pop-up.
    void ForgetFormulaField(const UITextControl* field)
    {
        if (fFormulaField == field) fFormulaField = nullptr;
    }
    // The display options pop-up's content (MelodyEditorOptions.cpp); the caller owns it.
    UIElement* PrepareMelodyEditorOptionsMenu();

    // The theme token of a motive letter's colour (0: a rest).
    static constexpr uint32_t MotiveColourToken(int32_t letter)
    {
        return 0x670000u + (uint32_t(letter) << 16);
    }
    // Registers the page's theme entries with the colour manager.
    static void RegisterColours();

    // Feedback of the commands: an error or an info line; the window's feedback when unset.
    std::function<void(const char* text, bool error)> showFeedback;
    // The alert of a phrase the page cannot edit; the window's alert when unset.
    std::function<void(const char* title, const char* text)> showAlert;

    // ---- generation values
    // In quarters; the length options (up to 32 bars of 16 beats and 64 quarters more) and the presets hold
    // it between 1 and kMaxMelodyQuarters.
    static constexpr int32_t kMaxMelodyQuarters = 32 * 16 + 64;
    int32_t melodyLength = 8;
    int32_t motiveCount = 2;
    int32_t rhythmCount = 2;
    int32_t rhythmFeel = 0;
    float tempo = 120.0f;
    // The page's scale (the scale selector's while the page has one).
    Scale scale;
    int32_t chordsTrackOn = 0;
    ChordProgression chordsTrack;
    std::vector<Scale> suggestedScales;
    PString libraryPhraseName;
    PString libraryCategory;
    int32_t melodyInstrumentIndex = -1;
    // The play position inside the melody, in ticks (the piano roll sets it): where a split cuts.
    int32_t playPosition = 0;
    // The ruler's play range, in ticks.
    bool playRangeOn = false;
    int32_t playRangeStart = 0;
    int32_t playRangeEnd = 0;

    // ---- persisted preferences
    int32_t restoreScale = 1;
    [[no_unique_address]] Binding fRestoreScaleBinding{this, &restoreScale, "me_restore_scale", 1};
    int32_t showAllKeyboardNotes = 1;
    [[no_unique_address]] Binding fShowNotesBinding{this, &showAllKeyboardNotes, "me_show_all_keyboard_notes",
                                                    1};
    int32_t showKeyboardScaleDegrees = 1;
    [[no_unique_address]] Binding fShowDegreesBinding{this, &showKeyboardScaleDegrees,
                                                      "me_show_all_keyboard_scale_degrees", 1};
    int32_t backgroundShading = 4;
    [[no_unique_address]] Binding fShadingBinding{this, &backgroundShading, "me_shade_scale_notes", 4};
    int32_t showNoteInformation = 1;
    [[no_unique_address]] Binding fNoteInfoBinding{this, &showNoteInformation, "me_show_parameters", 1};
    int32_t shadeChordNotes = 1;
    [[no_unique_address]] Binding fChordShadeBinding{this, &shadeChordNotes, "me_shade_chord_notes", 1};
    // The binding records 0 as its default while a fresh page starts with short names.
    int32_t shortChordNames = 1;
    [[no_unique_address]] Binding fShortNamesBinding{this, &shortChordNames, "me_short_chord_names", 0};
    int32_t snap = 64;
    [[no_unique_address]] Binding fSnapBinding{this, &snap, "me_snap", 64};
    int32_t grid = 64;
    [[no_unique_address]] Binding fGridBinding{this, &grid, "me_grid", 64};
    // Bits: 1 adding, 2 removing, 4 resizing, 8 generating.
    int32_t zoomOutWhen = 15;
    [[no_unique_address]] Binding fZoomBinding{this, &zoomOutWhen, "me_zoom_out_auto", 15};
    int32_t persistName = 0;
    [[no_unique_address]] Binding fPersistBinding{this, &persistName, "me_persist_name", 0};
    int32_t autoIncrement = 0;
    [[no_unique_address]] Binding fIncrementBinding{this, &autoIncrement, "me_auto_increment", 0};
    int32_t firstExplanationDisplayed = 0;
    [[no_unique_address]] Binding fFirstHintBinding{this, &firstExplanationDisplayed,
                                                    "first_explanation_displayed", 0};
    int32_t chordsTrackExplanationDisplayed = 0;
    [[no_unique_address]] Binding fChordsHintBinding{this, &chordsTrackExplanationDisplayed,
                                                     "chords_track_explanation_displayed", 0};

private:
    // Serialises starting, stopping and the preview's end: without a window the end runs on a thread of its
    // own while the caller may be stopping the same preview. Taken after the window's lock.
    std::recursive_mutex fPreviewSerial;
    friend class MelodyEditorPanelBuilder;

    UIWindowBase* Window() const;
    void Feedback(const char* text, bool error);
    // The section index a command works on (-1 when none).
    int32_t ResolveSection(int32_t section) const;
    // Copies the counts and feel back from the settings.
    void CopyCountsFromSettings();
    // The length a new melody gets, taken from the shown melody's: a stored melody may be longer than the
    // page generates, or have no length at all.
    void TakeLengthFromMelody();
    // Copies the definition into the working instance (made when there is none).
    void RefreshWorkInstance();
    void ZoomOutIf(int32_t bit);
    const Instrument* MelodyPreviewInstrument() const;
    RTSongRendererHandler* PreviewHub() const;
    void FitChordsToLength(int32_t length);
    void FollowPreview();
    // The phrase inspector's preview and the main hub's other previews stop, their notes switched off.
    void StopOtherPreviews();

    TESKEditor* fEditor = nullptr;
    RTSongRendererHandler* fHub = nullptr;
    std::unique_ptr<PhraseDef> fDefinition;
    std::unique_ptr<PhraseInstance> fWorkInstance;
    PhraseInstance* fCompositionInstance = nullptr;
    // The composition instance's id, which outlives the song's objects in the history's snapshots.
    int32_t fCompositionPhraseId = 0;
    bool fEditingLibraryPhrase = false;
    int32_t fHoveredSection = -1;
    char fPreviewKey = 0;
    std::vector<std::unique_ptr<MelodyEditorSettings>> fHistory;
    int32_t fHistoryIndex = -1;

    UIElement* fPanel = nullptr;
    PhraseEditorElement2* fPianoRoll = nullptr;
    UITimelineView* fTimelineView = nullptr;
    UIScrollGroup* fTimelineScroll = nullptr;
    UIButton* fPreviewButton = nullptr;
    UITextControl* fFormulaField = nullptr;
    bool fFollowingPreview = false;
    UIMelodyEditorHeader* fHeader = nullptr;
    UIChordsHeader* fChordsHeader = nullptr;
    // The dropped file read as a song (null, with the reason shown, when it cannot be read).
    Song* DroppedMIDISong(const char* path);
    std::shared_ptr<MIDIDropContext> fMIDIDrops;
    std::shared_ptr<GenericPresetDB> fPresets;
    std::vector<Scale> fOtherScales;
    UIButton* fMoreButton = nullptr;
    UIButton* fGenerateButton = nullptr;
    bool fFirstShow = true;
    UIElement* fRhythmPanel = nullptr;
    UIElement* fMelodyPanel = nullptr;
    UIScaleController2* fScaleSelector = nullptr;
    UIButton* fChordsButton = nullptr;
    UIButton* fApplyButton = nullptr;
    UIButton* fClipboardButton = nullptr;
    UIButton* fUndoButton = nullptr;
    UIButton* fRedoButton = nullptr;
    UITextControl* fNameField = nullptr;
    UITextControl* fGroupField = nullptr;
};

// The preview renderer's end (any thread): posts the page's PreviewEnded to the window's thread.
void melody_editor_preview_stopped(void* data);
// True while a preview's end is still on its way to the page (its own thread has not finished).
bool melody_editor_preview_end_pending();

// The zoom gestures of the timeline's scroll bar (data: the page's context): size is the data width the
// visible part would then show, fraction where the visible part starts in it.
void melodyeditor_timeline_zoom_callback(float size, float fraction, void* data, int which);

// The Preview button's press: the secondary button opens "Playback Options".
bool melody_preview_button_mousedown(UIButton* button, PPoint where, int buttons, int clicks, int modifiers);

// The Generate button's press: the secondary button opens "Generation Options" (true), any other is the
// button's own (false).
bool melody_generate_button_mousedown(UIButton* button, PPoint where, int buttons, int clicks, int modifiers);

// The Mutate button's press: the secondary button opens "Mutation Options".
bool melody_mutate_button_mousedown(UIButton* button, PPoint where, int buttons, int clicks, int modifiers);

// The name a phrase applied again under the same name gets: its " v<n>" suffix counted up, else " v1" (an
// empty name: "Edited").
PString AdvanceMelodyVersion(const PString& name);

// Fills the editor's "Melody Editor" slot: the context and its page are made with the window.
void RegisterMelodyEditorPage(TESKEditor& editor);
