#pragma once

#include "editor/chordpalette/PaletteBoxLayout.h"
#include "editor/chordpalette/PaletteDegrees.h"
#include "editor/chordpalette/PaletteProgressionEdit.h"
#include "editor/chords/UIChordGroup.h"
#include "framework/Context.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct AIProgressionTarget;
class PMessage;
class PhraseDef;
class Platform;
class PTimer;
class RTMidiEventHandler;
class RTSongRenderer;
class RTSongRendererHandler;
class Song;
class SongFragment;
class TESKEditor;
class UIChordSettings;
class UIButton;
class UIElement;
class UIElementWindow;
class UIKeyboard;
class UIKitWindow;
class UIScrollGroup;
class UITabGroup;
class UICircleOfFifth;
class UIPopUp;
class UIMenuField;
class UITonnetz;

// Where a picked chord goes. 2 has no panel and no tab; the numbers are stored and keep their meaning.
enum ChordTarget : int32_t
{
    kTargetMasterTrack = 0,
    kTargetProgression = 1,
    kTargetNone = 2,
    kTargetPreview = 3,
};

// The pages of the window; 5 has no tab and no page.
namespace palette_view
{
inline constexpr int32_t kChordList = 0;
inline constexpr int32_t kPalette = 1;
inline constexpr int32_t kScaleDegrees = 2;
inline constexpr int32_t kCircleOfFifths = 3;
inline constexpr int32_t kBuilder = 4;
inline constexpr int32_t kParallels = 6;
inline constexpr int32_t kTonnetz = 7;
} // namespace palette_view

// What the "Chord Selector" window's pages share: the current chord and scale, the target a pick is written
// to, the progression being edited, the settings of every view (persisted under "chordpalette"), and the
// held keys of a MIDI keyboard that become a chord. One per editor; the editor's window thread builds it.
class ChordPaletteContext : public Context
{
public:
    static constexpr const char* kContextName = "chordpalette";
    static constexpr int64_t kMidiTickMicros = 256000;
    static constexpr int64_t kMidiDetectMicros = 512000;
    static constexpr int32_t kMidiTimerId = 0x63687264; // 'chrd'
    static constexpr uint32_t kChordNameStyle = 15;
    static constexpr uint32_t kChordNameStyleLetters = 0;

    // hub: the live MIDI input the held keys come from (null: none). The editor may be null (tests of the
    // context alone): then nothing is written to a song.
    ChordPaletteContext(Context* parent, TESKEditor* editor, RTMidiEventHandler* hub = nullptr);
    ~ChordPaletteContext() override;

    bool MessageReceived(PMessage* message) override;

    // The palette of the editor the calling code works for (see Context::BusScope), else the process's
    // first; null when none.
    static ChordPaletteContext* Current();

    // ---- the pick's road
    // Writes the current chord to the target: the selected progression chord, the active insertion point,
    // or the master track's chord slot (under the song lock, one undo step). Whether something was written.
    bool ApplyChordToTarget();
    // Makes the window (when there is one) show the current chord.
    void RefreshForCurrentChord();
    void SetChordTarget(ChordTarget target);
    ChordTarget Target() const { return fTarget; }
    // Rebuilds the panel under the target tabs for the target in force (nothing without a window).
    void RebuildTargetPanel();
    // The preview kind's "what" bits of the preview flags: 16 phrase editor (2), 64 browser (5), 32 selected
    // phrase (3).
    void SetPreviewKind(int32_t kind);
    // The phrase browser's one-click preview with the selector's settings: the phrase over the current chord
    // and scale, with the preview flags' instrument (the chord preview instrument when they name none); null
    // ends that preview. The flags used (tests read them).
    uint32_t PreviewBrowserPhrase(const PhraseDef* phrase);

    // ---- open requests (any thread: they post to the window, making it first when needed)
    // At a screen point when one is given, else where the window was last (or beside its target).
    void OpenForFragment(bool forceOpen, SongFragment* slot, const PPoint* at = nullptr);
    void OpenForProgression(const ChordProgression* progression, const char* group);
    void OpenForPreview(int32_t kind);
    // The open requests' work, on the window's looper (tests call them directly). 'ModF', 'ModP', 'Clo!'.
    void HandleWindowMessage(PMessage* message);
    // Song and rule-set news from the editor's bus, acted on where the pages read what it changes.
    void HandleBusMessage(PMessage* message);
    // Hides the window, storing its frame for the view and its position ("Close Chord Selector", Ctrl+W).
    void CloseWindow();

    // ---- window and views
    // Makes the window when it is missing (hidden until opened); false when it cannot be made.
    bool EnsureWindow();
    UIKitWindow* Window() const { return fWindow; }
    bool IsWindowVisible();
    // Opens (or raises) the window.
    void ShowWindow();
    // The view switch of the view tabs: stores the frame of the old view, swaps the colour mode of the
    // palette page in and out, and rebuilds the page.
    void SwitchView(int32_t mode);
    int32_t ViewMode() const { return viewMode; }
    // Rebuilds the target panel and the page, and sizes the window for the view.
    void RebuildWindow();
    // After the click that asked for it (a page's own control must not go under its click).
    void DeferRebuildPage();

    // ---- the chord list page
    void List_Regenerate();
    // Only the chord types below the root row.
    void List_UpdateChordList();
    // A root button (fromRoots) or a chord-type button was clicked.
    void PickListChord(const BasicChord& picked, bool fromRoots);

    // ---- the scale degrees page
    void Degrees_Regenerate();
    // Only the rows below the degree buttons.
    void Degrees_UpdateChordList();
    void Degrees_Pick(const BasicChord& picked, bool degreeButton);
    // 0 letters, 1 scale degrees: relabels the buttons in place and rebuilds the rows.
    void Degrees_SetNaming(int32_t universal);
    const std::vector<palette_degree_chord>& DegreeChordList() const { return fDegreeChords; }
    // The rows of the last update (hidden while their check box is off).
    const std::vector<UIElement*>& DegreeRows() const { return fDegreeRows; }

    // ---- the palette page
    void Palette_Regenerate();
    // 0 letters, 1 scale degrees.
    void Palette_SetNamingScheme(int32_t scheme);
    const palette_items& PaletteItems() const { return fPaletteItems; }
    // A palette chord picked (its button, or its item in a box's "+ N" menu).
    void Palette_PickChord(const BasicChord& chord);

    // ---- the circle of fifths page
    void CircleOfFifths_Regenerate();
    // The options button of the circle: its menu follows the keys each time it opens.
    UIButton* CreateCircleOfFifthMenu(UICircleOfFifth* circle);
    // The options menu as it opens now (the caller owns it); an item's value is its index in the menu.
    UIPopUp* CircleOfFifths_BuildMenu();
    // What picking menu item index does.
    void CircleOfFifths_MenuPick(int index);
    // A sector click of the circle (buttons 1: previewed, else the preview ends).
    void CircleOfFifths_PickSector(const BasicChord& chord, const Scale& ringScale, int modifiers,
                                   int buttons);
    // Mode button i, with the modifiers held at the click.
    void CircleOfFifths_PickMode(int index, int modifiers);
    // The release over the circle: a short click keeps the chord sounding for the preview's length.
    void CircleOfFifths_Released();
    UICircleOfFifth* CircleWidget() const { return fCircle; }

    // ---- the parallels page
    void Parallels_Regenerate();
    // Only the rows below the top row.
    void Parallels_UpdateChords();
    // A chord of the row of mode: the absolute chord of that mode becomes current.
    void Parallels_Pick(const BasicChord& picked, const Scale& mode);
    // The rows of the last update, one per mode, and each row's mode.
    const std::vector<UIElement*>& ParallelRows() const { return fParallelRows; }

    // ---- the Tonnetz page
    void Tonnetz_Regenerate();
    // Replaces the lattice below the header.
    void Tonnetz_UpdateChords();
    void Tonnetz_UpdateChordText();
    // The lattice's note callback.
    void Tonnetz_ToggleNote(UITonnetz* lattice, int pitchClass, bool add, bool clear);
    // The lattice's triad callback.
    void Tonnetz_PickTriad(const BasicChord& chord, bool clear);
    // 0 letters, 1 scale degrees.
    void Tonnetz_SetNaming(int32_t scheme);
    UITonnetz* TonnetzWidget() const { return fTonnetz; }
    const PString& TonnetzText() const { return fTonnetzText; }
    // Not persisted: a new palette starts at 3.
    int32_t tonnetzZoom = 3;

    // ---- the builder page
    void ChordBuilder_Regenerate();
    void ChordBuilder_Generate(UIElement* row);
    // An interval toggle was switched (its value is the semitones above the root).
    void ChordBuilder_Toggle(UIButton* button, int modifiers);
    // Replaces the voicing editor with one for the current chord.
    void UpdateChordVoicingEditorForChord();
    // The last message a builder click showed (tests read it).
    PString builderMessage;

    // ---- the palette page's highlighting and the layout menu
    // The chord buttons that fit the highlighted scales or hold the selected notes are marked; the scale and
    // root-note buttons follow (unless Lock Highlighting is on).
    void Palette_UpdateHighlight();
    // A root-note button: the first click selects its note alone, later ones add or remove notes.
    void Palette_PickRootNote(int pitchClass, bool pressed);
    // The pressed states of "Scale #1" … "#3".
    void Palette_PickScaleButtons(const std::array<bool, 3>& pressed);
    bool Palette_IsHighlighted(const BasicChord& chord) const;
    // Scale #1 the current scale, #2 and #3 the reference scales while enabled and usable; else null.
    const Scale* HighlightScale(int which) const;
    UIButton* ScaleHighlightButton(int which) const { return fScaleButtons[static_cast<size_t>(which)]; }
    // "Chord rules for suggestions:": the rule set the suggestion colouring and generation use.
    void ChooseSuggestionRules(const char* name);
    UIMenuField* CreateSuggestionRulesMenu();
    // The "Layout" menu of the chord pages, as it opens now (the caller owns it); an item's value says what
    // it sets.
    UIPopUp* BuildLayoutMenu();
    void LayoutMenuPick(int32_t value);
    UIButton* CreateLayoutButton();
    int32_t paletteLockHighlight = 0;
    int32_t paletteHighlightMode = 0; // 0 none, 1 by the scale buttons, 2 by the selected notes
    std::array<bool, 3> paletteHighlightScales{};
    std::array<bool, 12> paletteSelectedNotes{};

    UIChordGroup& GroupA() { return fGroupA; }
    UIChordGroup& GroupB() { return fGroupB; }
    UIChordGroup& GroupC() { return fGroupC; }
    UIElement* PageRoot() const { return fPageRoot; }
    // The stored frame of the view, or an invalid one.
    PRect StoredSize(int32_t mode) const;
    void StoreSize(int32_t mode, const PRect& frame);

    // ---- progression target
    PaletteProgressionEdit& Progression() { return fProgression; }
    const PString& ProgressionGroup() const { return progressionGroup; }
    // "Reset": empties the progression and rebuilds its panel.
    void ResetProgression();
    void SetNamingScheme(int32_t scheme);
    // Saves a copy in the progression library under group / name ("{list of chords}" or empty name: the
    // chord list text). overwrite answers the question for an existing name; null does not ask (no save).
    // 0 saved, 1 nothing saved (empty name, refused overwrite), -1 no library or a failed write.
    int32_t SaveProgression(const char* group, const char* name, const std::function<bool()>& overwrite);
    // The same for a progression of its own (named by its chord list in scale, which may be null).
    static int32_t SaveProgressionCopy(std::unique_ptr<ChordProgression> saved, const char* group,
                                       const char* name, const Scale* scale,
                                       const std::function<bool()>& overwrite);
    // The save dialog for a progression that is not the selector's (an AI reply's): "Group:" (starting
    // at group) and "Name:" (its name, or its chord list) in a modal layer pointing at where; OK saves the
    // copy to the progression library, asking before it overwrites a progression of that name in the group.
    static void SaveChordProgressionDialog(std::unique_ptr<ChordProgression> copy, UIElementWindow* window,
                                           PPoint where, const char* group);
    // "Drag!": the progression leaves as a progression for our windows and as a MIDI file for other
    // programs (written when the drag leaves our windows, its degrees read in the selector's scale). An empty
    // progression says so instead.
    void StartProgressionDrag();
    // The drag's message: a copy of the progression and the scale, kept until the next drag. False (nothing
    // made) for an empty progression.
    bool MakeProgressionDrag(PMessage* drag);

    // ---- progression tools
    static constexpr int32_t kGenerateNoRuleSet = -1000;
    // A reply's chords beyond this many are dropped.
    static constexpr int32_t kMaxAIProgressionChords = 64;
    // "Generate...": a progression from the rule set "last_rule_set" (primary: the song's rule set when it is
    // empty) with the stored settings, replacing the progression. The generator's code, kGenerateNoRuleSet.
    int32_t GenerateProgression(bool primary);
    // The "Generate..." click: the primary button (1) generates at once, any other opens the dialog.
    void GenerateButtonClicked(UIButton* button, int buttons);
    // "Generate Chord Progression" at the button; its OK generates with what it set.
    void OpenGenerateDialog(UIButton* button);
    // The dialog's rows bound to the generation settings (tests build it without a window). Opening it sets
    // "last_chord_count" to the progression's length, at least 4, and fills an empty "last_rule_set".
    UIElement* BuildGenerateDialog();
    // "Preview": starts the progression on the chord preview instrument, or stops the one playing. Whether a
    // preview plays now.
    bool ToggleProgressionPreview();
    bool IsProgressionPreviewPlaying();
    // Ends the preview (its notes get their note-offs); hiding, view switches and new progressions do.
    void StopProgressionPreview();
    // One step of following the preview, on the window's thread (every kPreviewFollowMicros while it plays;
    // tests without a looper step it by hand): an edited progression is heard from the next pass (at the
    // loop's return, or once more after the pass playing), the playing chord's button is marked, and a
    // preview that ended is cleaned up after.
    void FollowProgressionPreview();
    static constexpr int64_t kPreviewFollowMicros = 50000;
    // The chord being played (-1: none).
    int32_t PlayingChord() const { return fPlayingChord; }
    // The index of the chord whose span holds tick (a chord without length lasting 512 ticks), its start in
    // start; -1 past the end. When the first chord has no length every chord lasts unsetLength, as the
    // preview song plays them (the length of its phrase).
    static int32_t ProgressionChordAt(const ChordProgression& progression, int32_t tick, int32_t* start,
                                      int32_t unsetLength = 512);
    // "AI suggestions": the options layer, whose OK asks the assistant.
    void OpenAIProgressionOptions(UIButton* button);
    // Asks the assistant for a progression in the current scale; false when one is under way already.
    bool RequestAIProgression(UIButton* button);
    // A reply on the palette's window thread: its chords (at most kMaxAIProgressionChords that the library
    // names) replace the progression; a reply without any leaves it as it is and says so.
    void TakeAIProgression(AIProgressionTarget& target, UIButton* button);
    void CancelAIProgression();
    bool IsAIRequestPending() const { return fAIRequest != nullptr; }
    // 'PRge', 'PRpr', 'PRgp' and 'Clo!' from the editor's shortcuts.
    void HandleShortcut(PMessage& message);
    // The last generator or assistant message, and the last explanation in bubble markup (tests read them).
    PString lastProgressionMessage;
    PString lastAIExplanation;

    // ---- MIDI keyboard (the input thread copies the keys; detection runs on the window's looper)
    static bool MidiInputCallback(void* user, uint32_t& message, int32_t heldCount, const signed char* held);
    bool TakeHeldKeys(int32_t heldCount, const signed char* held);
    // The timer's firing: posts the detection to the window's looper (or runs it here without a window).
    void HeldKeysTimerFired();
    // Detects the chord of the held keys, makes it current and writes it to the target; when the settings
    // say so and the target is a selected progression chord, the next chord of the progression is selected.
    // With "add new at end", a chord played into a progression with nothing selected and no insertion point
    // is appended, and selecting on past the last chord leaves none selected, so the next one is appended.
    void DetectHeldChord();
    PTimer* MidiTimer() const { return fMidiTimer.get(); }

    // Where the status texts go besides the undo history (tests read them).
    std::function<void(const char* text)> onStatus;
    // Where a new page or panel is announced (the window's views listen); tests count rebuilds.
    std::function<void()> onRebuilt;

    TESKEditor* Editor() const { return fEditor; }
    UIChordSettings& Settings() { return *fSettings; }

    // ---- shared state (the pages read and write these on the window's thread)
    BasicChord currentChord{"tmp"};
    Scale currentScale;
    Scale referenceScale2;
    Scale referenceScale3;
    int32_t useReferenceScale2 = 0;
    int32_t useReferenceScale3 = 0;
    ChordProgressionRule currentRuleSet;
    int32_t previewKind = 2;
    int32_t namingScheme = PaletteProgressionEdit::kDegrees;
    // The platform the window is made on; null: the current one.
    Platform* platform = nullptr;
    // Whether the window runs its own looper (tests drive a window without one).
    bool runLooper = true;
    int32_t savedPreviewFlags = 0;
    int32_t paletteColorMode = -1;
    int32_t otherColorMode = 2;
    SongFragment* targetFragment = nullptr; // the chord slot written in master-track mode; checked before use
    SongFragment* lastFragment = nullptr;   // the slot of the last open request

    // ---- persisted (the keys keep their historical spelling)
    PRect windowSizes[8] = {PRect(0, 0, -1, -1), PRect(0, 0, -1, -1), PRect(0, 0, -1, -1),
                            PRect(0, 0, -1, -1), PRect(0, 0, -1, -1), PRect(0, 0, -1, -1),
                            PRect(0, 0, -1, -1), PRect(0, 0, -1, -1)};
    PPoint lastWindowPosition{100, 100};
    int32_t viewMode = 0;
    int32_t parallelsDisplayOption = 0;
    PString progressionGroup;
    PString lastRuleSet;
    float lastChordDiversity = 0.5f;
    int32_t lastAllowReturn = 1;
    int32_t lastChordCount = 4;
    int32_t lastBorrowedChordCount = 0;
    int32_t lastBorrowedChordDegrees = 127;
    int32_t doNotAskReset = 0;
    int32_t loopProgression = 0;
    int32_t listConstrain = 1;
    int32_t listConstrainNotes = 0;
    int16_t listConstrainNoteMask = 1;
    int32_t degreesUniversalNotation = 1;
    int32_t degreesShown = 3;
    int32_t degreesConstrain = 1;
    int32_t degreesConstrainNotes = 0;
    int16_t degreesConstrainNoteMask = 1;
    int32_t showAll = 2;
    int32_t layoutMaxColumns = 10;
    int32_t layoutMaxRowsPerBox = 4;
    int32_t useSmallChordButtons = 0;
    int32_t co5thShowFlats = 1;
    int32_t co5thShowParallelMinor = 1;
    int32_t co5thShowMajorMinorRings = 0;
    int32_t co5thColorScheme = 1;
    int32_t co5thSetScaleOption = 1;
    PString aiGenre;
    PString aiMood;
    PString aiComplexity;
    uint8_t aiExplainRules = 0;

private:
    void Bind();
    // With an editor, the chord buttons' options live in its preferences: the settings read and write them
    // there (and the palette's state still carries them); false keeps the values in the settings themselves.
    void KeepSettingsInPreferences(bool keep);
    bool SlotInSong(const SongFragment* slot);
    // The slot's chord from the current chord, keeping the slot's form (degree or letters).
    void WriteChordToSlot(SongFragment* slot);
    void FollowSelection();
    void TakeSlot(SongFragment* slot);
    // Selects the chord slot after the target in the song and makes it the target, as "Select next chord"
    // does; false (nothing changed) after the song's last slot.
    bool MoveToNextSlot();
    void Status(const char* format, const PString& name);
    void PostToWindow(PMessage* message);
    void BuildWindowContent();
    // The window's size for the view: the stored one, else the content's.
    void SizeWindowForView();
    // The height the window may take on its screen, the rows above the page being this high: what its place
    // leaves below it, or the whole work area when that leaves the page too little.
    float WindowRoom(float above) const;
    // A page taller than that room scrolls inside the window; the window stays within the work area, moved
    // up only when its place leaves too little below it.
    void FitPageToScreen();
    // A target panel of another height on a scrolling page: the page scrolls in what the work area leaves.
    void RefitPageScroller();
    void KeepHeightOnScreen(float height);
    void KeepWindowOnScreen();
    void BuildPage();
    void BuildMasterPanel();
    void BuildProgressionPanel();
    void BuildPreviewPanel();
    // A panel's own button must not be deleted under its click: the rebuild runs after it.
    void DeferRebuildTargetPanel();
    // Empties a page's group and points it at the current chord, scale and settings.
    void ResetPageGroup(UIChordGroup& group);
    void OpenSaveDialog(UIButton* button);
    // "Reset": at once when the user said not to ask, else after "Are you sure?".
    void AskResetProgression(UIButton* button);
    // "Add to rules...": the chords as degrees of the current scale, to the rules editor's dialog.
    void AddProgressionToRules(UIButton* button);
    // The rule sets with "last_rule_set" marked; with none marked the first one becomes it.
    void FillGenerateRuleSetMenu(UIMenuField* field);
    // The notes filter of a page: a small keyboard showing mask whose click opens the larger one; each
    // change there stores the mask, shows it on the small one and calls changed.
    UIKeyboard* NotesFilterKeyboard(int16_t& mask, const char* help, std::function<void()> changed);
    // The larger keyboard in a modal layer at the small one's right edge (null without a window).
    UIKeyboard* OpenNotesFilterKeyboard(UIKeyboard* small, int16_t& mask, std::function<void()> changed);
    // A strip's "+ N" field: a menu of its chords from first on, named as the page names its buttons.
    UIMenuField* PaletteOverflowField(const PaletteBoxItem& strip, size_t first,
                                      const std::function<BasicChord(const BasicChord&)>& named);

    TESKEditor* fEditor = nullptr;
    RTMidiEventHandler* fHub = nullptr;
    UIChordSettings* fSettings = nullptr;
    UIKitWindow* fWindow = nullptr;
    ChordTarget fTarget = kTargetMasterTrack;
    UIElement* fTargetPanel = nullptr;
    UIElement* fPageRoot = nullptr;
    UIElement* fWindowRoot = nullptr;
    // Holds the page while it is taller than the work area; null otherwise.
    UIScrollGroup* fPageScroller = nullptr;
    UITabGroup* fTargetTabs = nullptr;
    UITabGroup* fViewTabs = nullptr;
    std::unique_ptr<UIChordGroup> fProgressionGroup;
    UIChordGroup fGroupA;
    UIChordGroup fGroupB;
    UIChordGroup fGroupC;
    std::vector<palette_degree_chord> fDegreeChords;
    std::vector<UIElement*> fParallelRows;
    UIButton* fPreviewButton = nullptr; // the progression panel's, replaced with it
    UIButton* fLoopButton = nullptr;
    UIButton* fAIButton = nullptr;                   // registered with the editor while the panel shows it
    std::array<UIButton*, 3> fScaleButtons{};        // the palette page's, replaced with it
    std::shared_ptr<AIProgressionTarget> fAIRequest; // the request under way
    void ShowProgressionMessage(const char* text, bool error);
    void PostAIResult(std::shared_ptr<AIProgressionTarget> target, UIButton* button);
    UICircleOfFifth* fCircle = nullptr; // the page's, replaced with it
    UITonnetz* fTonnetz = nullptr;      // the page's, replaced with it
    UIElement* fTonnetzLabel = nullptr;
    PString fTonnetzText;
    UIChordGroup fCircleGroup;
    UIChordGroup fTonnetzGroup;
    UIChordGroup fBuilderGroup;
    PString fBuilderVoicing; // the voicing editor's text
    // Writes the clicked scale for the target slot (master target only): with slotOnly on the slot itself,
    // for its chord alone; else on the fragment the slot's scale comes from.
    void WriteScaleAtTarget(const Scale& scale, bool slotOnly = false);
    // Previews the current chord through a page group, as a chord button would.
    void PreviewThroughGroup(UIChordGroup& group);
    bool ShouldSetScale(int modifiers) const;
    std::vector<UIElement*> fDegreeRows;
    palette_items fPaletteItems;
    std::unique_ptr<ChordProgression> fDragProgression; // what the running drag points at
    std::unique_ptr<Scale> fDragScale;                  // the scale its degrees are read in
    // ---- the progression preview (window thread, but for the follow timer's post)
    RTSongRenderer* LivePreviewRenderer(RTSongRendererHandler& hub); // under the hub's lock
    bool StartPreviewRenderer(int32_t startTick);
    void FinishPreviewRenderer();
    void StartPreviewFollow();
    void EndPreviewFollow();
    void MarkPlayingChord(int32_t index);
    // A rebuilt progression panel shows the preview that plays on.
    void ShowPreviewStateInPanel();
    // Builds the preview song of the progression, with the length its first line gives a chord without
    // one; null when there is nothing to play.
    std::unique_ptr<Song> BuildPreviewSong(int32_t* slotLength);
    // An edit made while the preview plays: its song is heard from the next pass.
    void HandEditToNextPass();
    RTSongRenderer* fPreviewRenderer = nullptr; // the hub's; looked up there before use
    ChordProgression fPreviewedProgression;     // the progression last handed to the renderer
    ChordProgression fSoundingProgression;      // what the renderer's song now was built from
    int32_t fPreviewSlotLength = 512;           // the sounding song's first line: a chord without length
    const Song* fNextPassSong = nullptr;        // handed over, not yet playing; only compared, never read
    ChordProgression fNextPassProgression;
    int32_t fNextPassSlotLength = 512;
    int32_t fPlayingChord = -1;
    std::unique_ptr<PTimer> fFollowTimer;
    std::atomic<bool> fFollowPosted{false};
    bool fBuilding = false;
    PaletteProgressionEdit fProgression;
    int32_t fLastSizedMode = -1;
    bool fPreviewStarted = false;

    // Held keys: written by the input thread, read by the detection.
    std::mutex fKeysMutex;
    std::array<signed char, 128> fHeldKeys{};
    int32_t fLastHeldCount = 0;
    std::unique_ptr<PTimer> fMidiTimer; // made by the input thread, under fKeysMutex
    bool fClosing = false;              // under fKeysMutex: the palette is going, no timer is made
    std::atomic<bool> fDetectionPosted{false};
};

// The default rule set of a scale's name: "Default Major Scale Rules", "Default Minor Scale Rules", "Baroque
// Harmonic Minor Scale Rules".
const char* DefaultRuleSetForScale(const char* scaleName);

// Fills the editor's "ChordPaletteContext" slot: the palette is made with the window and reached through
// ChordPaletteContext::Current(); F10, 'PAL!' and the chord tools open it.
void RegisterChordPalette(TESKEditor& editor);
