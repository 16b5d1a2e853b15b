#pragma once

#include "editor/phraseeditor/DragPreviews.h"
#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/phraseeditor/HarmonyRegions.h"
#include "editor/phraseeditor/PaintResources.h"
#include "editor/phraseeditor/PhraseEditorCallbacks.h"
#include "editor/phraseeditor/PhraseHeaderControls.h"
#include "editor/phraseeditor/ScrollMomentum.h"
#include "editor/phraseeditor/SelectedNoteRef.h"
#include "framework/PDrawSurface.h"
#include "framework/PFormattedText.h"
#include "framework/PLock.h"
#include "framework/PRect.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "framework/TList.h"
#include "library/DrumMap.h"
#include "theory/BasicChord.h"
#include "theory/GuitarTuning.h"
#include "theory/Scale.h"
#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ChordProgression;
class MIDICCCurve;
class MIDICCCurveList;
class MIDIDropContext;
class UIWindowBase;
class Instrument;
class Context;
struct OverlapGroupList;
class RTSongRenderer;
class PhraseInstance;
class PMessage;
class PhraseController;
class PhraseNoteEvent;
class PhraseNoteList;
class RTSongRendererHandler;
class Song;
class Track;
class UICheckBox;
class UIElementWindow;
class UIString;

// One note the element auditions: offset and length in ticks, the sounding pitch and the velocity; track is
// the track it plays through (null: the preview target).
struct PhraseEditorAuditionNote
{
    int32_t offset = 0;
    int32_t length = 0;
    int32_t pitch = 0;
    int32_t velocity = 0;
    Track* track = nullptr;
};

// Where the element's own auditions sound: an instrument setting (null: nowhere), its channel and the
// tempo in beats per minute the note lengths are timed at.
struct PhraseEditorPreviewSource
{
    const Instrument* setting = nullptr;
    int32_t channel = 0;
    float tempo = 120.0f;
};

// A coloured tick region (the melody editor's motive regions).
struct PhraseEditorColourRegion
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t colourToken = 0;
    void* object = nullptr;
};

// The piano roll of the program: shows the notes of phrase instances (or of the phrases of tracks) over a
// tick range, with an optional keyboard strip, and lets the user edit them. Every place that shows notes
// uses this one class; what differs between them is fixed by the flags and the mode it is created with.
//
// Everything runs on the thread of the element's window.
class PhraseEditorElement2 : public UIElement
{
public:
    static constexpr int32_t kTicksPerQuarter = 256;
    static constexpr float kMinPixelsPerQuarter = 0.0001f;
    static constexpr float kMaxPixelsPerQuarter = 1024.0f;
    // The rows an element with nothing to show spans.
    static constexpr int16_t kDefaultLowPitch = 48;
    static constexpr int16_t kDefaultHighPitch = 72;
    static constexpr uint32_t kGreyNoteColour = 0xFFBEBEBE;
    static constexpr uint32_t kDefaultPhraseColour = 0xFF78C2FF;
    static constexpr uint32_t kLinkedTrackColour = 0xFF0055AA;
    static constexpr uint32_t kRhythmColour = 0xFF305530;

    PhraseEditorElement2(RTSongRendererHandler* renderer, EditingFlags2 flags, EditingMode2 mode);
    ~PhraseEditorElement2() override;
    PhraseEditorElement2(const PhraseEditorElement2&) = delete;
    PhraseEditorElement2& operator=(const PhraseEditorElement2&) = delete;

    void CalculateLimits() override;
    // Presses go to the handler of the mode (the note editor's note area for now).
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    // The note area of the note editor: the keyboard strip, selecting notes, deleting a selected note by
    // double click, the right click and the rubber band of an empty spot.
    void PhraseEditor_HandleLeftRightClick(PPoint point, int buttons, int clicks, int modifiers);
    // The presses of a song lane in in-lane editing: select, create, delete (double click), copy (Ctrl),
    // move, resize, and split or join (Alt) notes. Reports edits through slot 4 (0 created, 1 moved, 2
    // resized, 3 deleted, 11 split, 12 joined) and once through slot 9.
    void NoteEditing_HandleLeftClick(PPoint point, int buttons, int clicks, int modifiers);
    // The right press of an in-lane editor: selects the note and calls slot 5; in one band of hits it steps
    // an accented hit down (strong, medium, weak, removed) or puts a new hit in an empty place.
    void RhythmEditing_HandleClick(PPoint point, int buttons, int clicks, int modifiers);
    // A press on the hits of a rhythm without lengths: adds a weak hit, steps a hit's accent up (weak,
    // medium, strong, removed), drags it (onto another: in its place), removes it (right button or Ctrl);
    // the right button beside the hits clears the rhythm. Slot 4 gets 3 after a hit, 0 beside; slot 9 once.
    void RhythmHits_HandleClick(PPoint point, int buttons, int clicks, int modifiers);
    // Drags the hit in time with the pointer, snapped; whether it ended elsewhere.
    bool RhythmMoveLoop(PPoint press, PhraseInstance* instance, int index);
    // The first clickable region holding the tick; -1 when none does.
    int RegionAtTick(int32_t tick) const;
    // The note inspector opens its note menu at the point (the right press without a right-click callback).
    void OpenNoteMenu(PPoint point);
    // The left edge of the keyboard strip for presses: the frame's, or under EF_KEYBOARD_IN_PARENT the
    // view's left edge however far the element is scrolled.
    float KeyboardStripLeft() const;
    // How new and moved notes describe their pitch: the phrase's own algorithm under
    // EF_OWN_PITCH_ALGORITHM, else the editor's "pe_algo".
    int32_t DescriptionAlgorithm(const PhraseInstance* instance) const;
    // The instance a new note goes into: the first own instance, else the first phrase of the first track.
    PhraseInstance* CreationTarget() const;
    // Ctrl or Alt zooms the rows; Shift goes to the horizontal scroll bar; otherwise the rows scroll.
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    void Trackpad(PPoint point, float dx, float dy, int modifiers) override;
    // Gives the rows' momentum a push (its sign counts: negative scrolls towards higher pitches) and starts
    // the frame step on the window's animation pump when the momentum was at rest.
    void StartScrollingAnimation(float impulse);
    // The clock of the wheel pushes in µs (tests give their own; the steady clock otherwise).
    std::function<int64_t()> scrollClock;
    // The momentum's velocity in pixels per frame; 0 at rest.
    float ScrollVelocity() const { return fScrollMomentum.Velocity(); }
    bool IsScrolling() const { return fScrollMomentum.Running(); }

    // The element that received the last mouse-down, for the main editor's editing keys; null when none.
    static PhraseEditorElement2* LastClicked();
    static void SetLastClicked(PhraseEditorElement2* element);
    // The id of the first track of the lane pressed last; 0 when it shows no track.
    static int32_t LastClickedTrackId();

    // The hover feedback: the cursor of what a press would do, the snapped-position marker or the dashed
    // cut and glue line, the hovered phrase edges and the region under the pointer.
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged) override;
    // Whether the element set its own cursor (the pencil), which it takes back on exit.
    uint8_t customCursorSet = 0;
    // Whether a phrase edge is marked as hovered.
    uint8_t edgeMarksActive = 0;

    // Drags the first instance's rhythm out: a copy of its phrase (with its generators) waits in
    // DraggedPhrases() under the ticket of a 'DRph' message marked "is_rhythm". False when there is nothing
    // to drag or no window. The drag shows the rhythm's hits, 128 pixels wide.
    bool StartRhythmDrag();

    // ---- auto regeneration of a generated phrase while the song loops (PhraseEditorAutoRegeneration.cpp)
    // The panel whose controls write the instance's regeneration bits (the caller adds it to a layer; it
    // must not outlive the element or the instance).
    UIElement* PrepareAutoGenerationOptions(PhraseInstance* instance);
    enum class AutoRegenerationControl
    {
        Enabled,        // 0 "Disabled", 1 "Enabled"
        DisableAll,     // every phrase of the song
        When,           // 0 "For end of loop", 1 "For STOP"
        What,           // 0 "Rhythm", 1 "Shape", 2 "Both"
        Reset,          // the current counter becomes the initial one
        ResetAll,       // the same for every phrase of the song
        Period,         // "Regeneration every:" 1 to 100
        InitialCounter, // 0 to 100
        PastStates,     // 0 to 15
    };
    // What a control of the panel does with its value.
    static void ApplyAutoRegenerationChoice(PhraseInstance* instance, AutoRegenerationControl control,
                                            int value);
    // The choice "Regenerate" shows for the flags: 0 rhythm, 1 shape, 2 both (also for both bits set).
    static int AutoRegenerationWhatShown(uint32_t flags);

    // ---- binding
    void SetEditingMode(EditingMode2 newMode);
    void ClearPhraseInstances();
    void AddPhraseInstance(PhraseInstance* instance);
    void AddTrack(Track* track);
    PhraseInstance* GetFirstPhraseInstance() const;
    void SetTickRange(int32_t start, int32_t end);
    void SetNoteColouring(int32_t value) { noteColouring = value; }
    void SetPainterOptionB(int32_t value) { painterOptionB = value; }
    void SetRhythmDragOption(int32_t value) { rhythmDragOption = value; }
    void SetShowNoteNames(int32_t value) { showNoteNames = value; }
    void SetOverlapStyle(int32_t value) { overlapStyle = value; }
    void AddColourRegion(int32_t start, int32_t length, void* object, int32_t colourToken);
    // The instance's note list for the mode; null for a null instance or a mode that shows none.
    PhraseNoteList* GetNoteList(PhraseInstance* instance) const;
    // Every instance the element shows: those of the bound tracks when there are any, else `instances`.
    std::vector<PhraseInstance*> ShownInstances() const;

    // ---- view layout and coordinate mapping (PhraseEditorLayout.cpp)
    void SetMinRows(int16_t rows) { minRows = rows; }
    void SetRowHeight(int32_t base);
    int32_t ComputeRowLayout(float requested);
    void SetHorizontalZoom(float value);
    void ZoomToFitWidth(float width);
    void SetNoteAreaHeight(float height) { noteAreaHeight = height; }
    void SetPitchPadding(int32_t rows) { pitchPadding = rows; }
    int32_t ComputeNoteRange();
    void ResetVerticalView();
    void SetBlockDisplay(bool on);
    // Left edge of the note area.
    float NoteAreaLeft() const;
    float XForTick(int32_t tick) const;
    // The tick under x, snapped to grid when grid > 0 (downwards when asked, else to the nearest point);
    // clipped, when given, tells whether the result was held to the view's range.
    int32_t TickAtX(float x, int32_t grid = 0, bool snapDown = false, bool* clipped = nullptr) const;
    // Top and bottom (exclusive) of the row of pitch.
    float RowTop(int32_t pitch) const;
    float RowBottom(int32_t pitch) const;
    // The pitch under y; with bounded, -1 outside the note area's height.
    int32_t PitchAtY(float y, bool bounded = false) const;

    // ---- chord and scale regions (PhraseEditorHarmony.cpp)
    void ClearHarmonyRegions();
    void AddChordRegions(int32_t start, const ChordProgression& progression, const Scale& scale);
    void AddChordRegion(int32_t start, int32_t length, const BasicChord* chord, const Scale& scale);
    void AddHarmonyRegion(int32_t start, int32_t length, const Scale* scale);
    void SetChordShading(int32_t value) { chordShading = value; }
    void SetScaleShading(int32_t value) { scaleShading = value; }
    bool IsPitchInScaleAt(int32_t tick, int32_t pitch) const;
    // The first region holding the tick; null when none does.
    const ChordRegion* ChordRegionAt(int32_t tick) const;
    const ScaleRegion* ScaleRegionAt(int32_t tick) const;

    // ---- selection, snap and size (PhraseEditorSelection.cpp)
    void CollectSelectedPhrases(TList<PhraseInstance*>& out, bool includeLinked) const;
    PhraseInstance* FindNearestSelectedPhrase(PhraseInstance* instance) const;
    void SelectPhrasesInRange(int32_t from, int32_t to);
    void SelectPhrasesByName(Track* track, const char* name);
    bool DeselectAllPhrases();
    bool DeselectAllExceptTrack(Track* track);
    bool DeselectAll();
    void SelectAll();
    void SelectNotesByChord(bool inside);
    void SelectNotesByScale(bool inside);
    void SelectNotesByLength(int32_t minTicks, int32_t maxTicks);
    void SelectNote(PhraseInstance* instance, int index);
    void SetChord(const BasicChord* chord);
    void SetScale(const Scale& scale) { currentScale = scale; }
    int32_t GetSnapTicks() const;
    void SetSnap(int32_t ticks) { fSnapValue = ticks; }
    // An owner that places a dropped phrase itself (the song view) shows its preview where the drop will
    // land: the tick at x - xOffset rounded to the nearest point of its snap grid (0: the element's own
    // snap). A file dragged or dropped here snaps to that grid as well, at x itself.
    void SetPhraseDropPlacement(float xOffset, int32_t snapTicks)
    {
        fDropXOffset = xOffset;
        fDropSnap = snapTicks;
    }
    int32_t GetGridTicks() const;
    void SetGrid(int32_t ticks) { fGridValue = ticks; }
    void SetOwnerElement(UIElement* element) { ownerElement = element; }
    UIElementWindow* GetWindow() const;

    // ---- phrase and note geometry (PhraseEditorGeometry.cpp)
    PRect GetPhraseBox(PhraseInstance* instance) const;
    PRect GetTabPhraseBox(PhraseInstance* instance) const;
    // Where a pop-up about the phrase opens, vertically: just above the bottom of its lowest note's row
    // (the bottom of its box in tablature, of the note area for audio and in compact display).
    float PopupAnchorY(PhraseInstance* instance) const;
    void GetNoteRect(PhraseInstance* instance, const PhraseNoteEvent& note, float* left, float* top,
                     float* right, float* bottom) const;
    PRect GetMagnetButtonRect(PhraseInstance* instance) const;
    PRect GetToggleButtonRect(PhraseInstance* instance) const;
    PRect GetMuteButtonRect(PhraseInstance* instance) const;

    // ---- overlapping-note layers (PhraseEditorOverlaps.cpp)
    // Gives the notes that hide each other a layer of their row, for the layer set in use; only when the
    // overlap style is on and that set is marked dirty.
    void ComputeOverlapLayers();
    void CollectOverlapGroups(OverlapGroupList& groups, PhraseInstance* instance);
    void MergeOverlapGroups(int oldGroup, int newGroup, OverlapGroupList& groups);
    void AssignOverlapLayers(OverlapGroupList& groups);
    // 0, or 1 under EF_ALT_SUBROW: which layer byte of a note and which layoutDirty byte are in use.
    int OverlapLayerSet() const;
    // A digest of the shown instances' places and notes, which the layers depend on.
    uint64_t OverlapSourceOf(const std::vector<PhraseInstance*>& shown) const;

    // ---- beat grid and note-area geometry (PhraseEditorGrid.cpp)
    void DrawBeatGrid(PDrawSurface* surface, PRect area);
    // The part right of the keyboard strip and inside the margin.
    PRect GetNoteAreaRect() const;
    void GetNoteAreaSpan(float* left, float* width) const;
    // Empty (0, 0, -1, -1) unless the position marker is shown.
    PRect GetPositionMarkerRect() const;
    void SetNoteLabelKind(int32_t kind) { noteLabelKind = kind; }
    void SetShowEnvelope(int32_t on) { showEnvelope = on != 0 ? 1 : 0; }
    // The next paint fits the zoom to the frame again.
    void ResetFitRect()
    {
        fitLeft = 0;
        fitRight = 0;
    }

    // ---- colours (PhraseEditorColours.cpp)
    uint32_t GetPhraseBaseColor(PhraseInstance* instance) const;
    // The fill of a note; *outline gets its outline, 0 when the note has none of its own.
    uint32_t GetNoteColor(uint32_t base, PhraseInstance* instance, const PhraseNoteEvent* note,
                          uint32_t* outline) const;

    // ---- keyboard strip (PhraseEditorKeyboard.cpp)
    // The row strip whose right edge is at rightEdge (plus the margin): drum names under EF_DRUMS, else
    // piano keys with their labels.
    void DrawKeyboard(PDrawSurface* surface, float rightEdge, float top, float width, uint32_t labelColour);
    void DrawDrumLabels(PDrawSurface* surface, float rightEdge, float top, uint32_t colour);

    // ---- note selection (PhraseEditorNoteSelection.cpp)
    // Tells the owner about the selection: (null, -1) for none, the note for one, (its phrase, 0) for more.
    void NotifySelectionChanged();
    // currentInstance becomes the one phrase holding selected notes (null for none or several); whether it
    // changed.
    bool UpdateCurrentInstance();
    void DeleteSelectedNotes();
    int CollectSelectedNotePointers(TList<PhraseNoteEvent*>* out);
    // Moves the selected notes into a new phrase "New"; the new instance, or null when nothing was selected.
    PhraseInstance* NewPhraseFromSelection();

    // ---- services of the song view's lanes (PhraseEditorLaneServices.cpp)
    // One selection rule by its code ('Chor', 'NonC', 'Scal', 'NonS', '=1/4', '=1/8', '=/16', '<16t',
    // '<32t'): adds the notes it selects to the selection; any other code does nothing.
    void SelectNotesByRule(uint32_t code);
    // Copies of the selected, unlocked notes (their phrase's song ticks as starts), in shown order.
    void CopySelectedNotes(std::vector<PhraseNoteEvent>& out);
    // Whether any shown phrase holds a selected note.
    bool HasSelectedNotes() const;
    // The phrase a note drawn outside every phrase made on a track, handed over once (null: none, or it has
    // left the element's tracks since). The drawing's drag has ended by the time the owner asks, so commit
    // changes nothing more here.
    PhraseInstance* TakeAddedPhrase(bool commit);
    // The bit of PhraseInstance::flags a phrase made for a drawn note carries until its addition is completed
    // (the song view's FinishPhraseAdd).
    static constexpr uint32_t kNewPhraseMark = 0x100000;

    // ---- vertical view (PhraseEditorNoteSelection.cpp)
    // Taller rows for positive steps, keeping the middle of the frame in place; pins the view.
    void ZoomRows(int steps);
    // Higher pitches for positive pixel amounts; the lowest row stays within 0 to 96.
    void ScrollRows(int pixels);
    // The vertical view goes to the one track the element shows, which keeps it in its file and gives it
    // back to the next lane that shows the track.
    void KeepViewInTrack();

    // ---- fitting notes and phrases (PhraseEditorFitting.cpp)
    // Lane phrases move and resize around their notes in whole beats (always false); the own phrases cut
    // their overhanging notes, or grow with the extend switch (true when anything changed).
    bool FitNotesToPhrases();
    void SetPhraseLength(int32_t length);
    // A line over the roll while what it shows is being worked out elsewhere (empty: none).
    void SetOverlayText(const char* text);
    const PString& OverlayText() const { return overlayText; }

    // ---- note move and resize drags (PhraseEditorDragLoops.cpp)
    // The selected notes (0x400 set, 0x800000 clear) of the bound tracks' unlinked phrases, else of the
    // element's instances, in order; with a null out only counted.
    int CollectSelectedNotes(TArray<SelectedNoteRef>* out);
    // Moves the selected notes with the pointer until the release: in time at once, in pitch once the pointer
    // left the start row; every step is committed to the phrases. False without a window, an editor or a
    // selection; true once the loop ran.
    bool NoteMoveLoop(PPoint press, bool keepPhraseLength);
    // Sets the length of the selected notes (with Ctrl: the clicked note's, given to every selected note)
    // until the release; a note drawn by this press also follows the pointer up and down under "Create and
    // transpose".
    bool NoteResizeLoop(PPoint press, PhraseInstance* clicked, int clickedIndex, bool creating,
                        bool keepPhraseLength);
    // The renderer the phrase editor page's preview button started, when it is playing; null otherwise.
    RTSongRenderer* RunningPhrasePreview();
    // A running phrase preview plays the edited notes from its next pass.
    void RefreshPhrasePreview();
    // Silences the preview target (or, with onTracks, the song) and plays the notes.
    void AuditionNotes(const std::vector<PhraseEditorAuditionNote>& notes, bool onTracks,
                       bool silenceFirst = true);
    // The velocity a note's level plays at.
    static int32_t AuditionVelocity(int level);
    // The key the phrase editor page's preview renderer is registered under (null: the page has none).
    void* phrasePreviewKey = nullptr;
    // Where auditions go instead of the editor's audio output, when set.
    std::function<void(const std::vector<PhraseEditorAuditionNote>&, bool onTracks)> auditionOutput;

    // ---- note insertion and the auditions of a scrub (PhraseEditorInsertion.cpp)
    // A note (or with chord the six-note chord stack) at the song tick, already snapped, in the current
    // instance (made when there is none); with drag the user then drags its length.
    void CreateNoteAndDrag(int tick, int16_t pitch, bool absolute, bool select, bool chord, bool drag,
                           PPoint point);
    // A tablature note on the string at the fret, sounding at the string's open pitch plus the fret.
    void CreateGuitarNoteAndDrag(int tick, int8_t string, int8_t fret, bool select, PPoint point);
    // A copy of event at tick plus the event's own start, selected.
    void PasteNoteAt(int tick, const PhraseNoteEvent* event, bool deselectFirst, bool keepPhraseLength);
    // The fret of the tablature note on the string starting last at or before the tick (first at or after
    // it); -1 when none does.
    int8_t PreviousFretOnString(int tick, int8_t string) const;
    int8_t NextFretOnString(int tick, int8_t string) const;
    // The tuning the tablature uses: the element's own when it has one, else the first track's, else the
    // standard tuning.
    const guitar_tuning& TablatureTuning() const;
    // The element's own guitar tuning (used while useOwnTuning is set).
    guitar_tuning ownTuning;
    // Plays the notes starting in [min(a, b), max(a, b)): the scrub of the timeline's cursor.
    void PreviewNotesInRange(int32_t a, int32_t b);
    void PreviewInstanceNotesInRange(int32_t lo, int32_t hi, PhraseInstance* instance, BasicChord* chord,
                                     const Scale* scale);
    // Silences the preview source at the start of a scrub.
    void StopNotePreview();
    // The preview source: the owner's preview-settings callback, else the editor's preview instrument
    // choice with the tempo of the song.
    PhraseEditorPreviewSource PreviewSource() const;
    // The first tempo named along the song's fragment chain from its root (-2: the host's); else the host's
    // when it is above 1, else 120.
    static float PreviewTempo(Song* song);
    // Where the scrub's notes go instead of the editor's audio output, when set; an empty list is the stop.
    std::function<void(const std::vector<PhraseEditorAuditionNote>&, const PhraseEditorPreviewSource&)>
        previewOutput;

    // ---- note commands (PhraseEditorNoteCommands.cpp). With a selected note a transform touches the
    // selected notes only, otherwise every note; each edit ends with one notes-changed report (slot 9), and a
    // refused lock changes and reports nothing.
    void NoteCommand_SelectAll();
    void NoteCommand_DeselectAll();
    // Moves the selected notes by ticks in time and steps in pitch: semitones (the semitone offset) when
    // chromatic, else the note's own steps (the pitch of an absolute note, the chord tone, the degree).
    void NoteCommand_MoveSelected(int32_t ticks, int32_t steps, bool chromatic);
    void NoteCommand_RemoveSelected();
    // division counts "Quarter Note|Eighth Note|16th Note|32nd Note|64th Note|Duplets|Triplets|Eighth Note
    // Triplets|Sixteenth Note Triplets|Quadruplets|Quintuplets 5:3|Quintuplets 5:4|Septuplets 7:4|Septuplets
    // 7:6" from 0.
    void NoteCommand_Quantize(int32_t division);
    void NoteCommand_AlignToBeats();
    void NoteCommand_DetectTempo();
    // Factor codes: 1 unchanged, 2 double, 3 triple, -2 half, -3 third.
    void NoteCommand_AdjustTiming(int32_t startFactor, int32_t durationFactor);
    void NoteCommand_MirrorHorizontally(bool preserveStartTimes);
    void NoteCommand_MirrorVertically();
    void NoteCommand_Join();
    void NoteCommand_SplitAtPlaybackPosition();
    void NoteCommand_SplitOnGrid();
    void NoteCommand_Legato();
    // The split points of a grid over length ticks from 0; triplet grids (170, 85, 42) round each point to
    // the grid from the one before.
    static std::vector<int32_t> GridSplitPositions(int32_t grid, int32_t length);
    // The composition's timeline position for the split outside the note editor (0 when unset).
    std::function<int32_t()> songPosition;

    // ---- rhythms with lengths (PhraseEditorRhythmLengths.cpp)
    // Left button: on a hit, Ctrl removes it, its end stretches it, a double click or Alt splits or joins it,
    // a drag moves it between its neighbours; beside the hits a Ctrl press or a double click writes a hit on
    // the snap grid (never past the rhythm's end) whose length the user then drags. Slot 4 gets the edit's
    // code and, after every press on a hit, 2.
    void RhythmWithLengthEditing_HandleLeftClick(PPoint point, int buttons, int clicks, int modifiers);
    // Right button: a hit's accent steps strong, medium, weak, removed (a double click removes it, a velocity
    // becomes strong); Ctrl opens the note popup; beside the hits the whole-rhythm operations open.
    void RhythmWithLengthEditing_HandleRightClick(PPoint point, int clicks, int modifiers);
    // The whole-rhythm operations by their index: "Remove all notes", "Set all note lengths until next note",
    // "Set all note lengths to 1/8", "Set all note lengths to 1/16".
    void ApplyRhythmMenuEntry(PhraseInstance* instance, int entry);
    static const char* RhythmMenuEntry(int entry);
    // Drags a hit in time between the end of the one before and the start of the one after (the last one up
    // to the phrase's length), or its end up to the next hit's start; whether the pointer moved sideways.
    bool RhythmLengthMoveLoop(PPoint press, PhraseInstance* instance, int index);
    bool RhythmLengthResizeLoop(PPoint press, PhraseInstance* instance, int index);

    // ---- phrase envelope clicks (PhraseEditorEnvelope.cpp)
    // In the envelope modes: a double click on a point removes it, beside the points adds one under the
    // pointer; a press on a point (or the new one) drags it in time and pitch until the release. The song's
    // envelope in EM_GLOBAL_ENVELOPE, else the lane track's, which then keeps an envelope of its own.
    void HandleEnvelope_LeftClick(PPoint point, int clicks);
    // Removes the points a moved point has passed; the moved point's index afterwards.
    static int ReorderMovedEnvelopePoint(MIDICCCurve& curve, int index);

    // ---- guitar tablature (PhraseEditorTablature.cpp)
    // String spacing and top of the string lines for the frame, and the fret number block ready.
    void UpdateTabLaneMetrics();
    // The names of the tuning's strings beside their lines, centred on x less half the font size (the song
    // view's track headers).
    void DrawStringNames(PDrawSurface* surface, float x, uint32_t colour);
    // The string lines and the phrases of the tablature modes.
    void DrawTabLanes(PDrawSurface* surface);
    // One phrase as tablature: its background and header (mute button and title only), each note with a
    // string and a fret as a circle with its fret number on its string's line and a bar for its length.
    void DrawGuitarTabPhraseInstance(PDrawSurface* surface, PhraseInstance* instance);
    // The string whose line lies within half a spacing of y (0 the lowest line); -1 between lines, or with
    // clamp the top string above the lines and string 0 below them.
    int StringAtY(float y, bool clamp) const;
    float StringLineY(int string) const;
    // The phrase under the point in the tablature modes: its mute button, header strip or box.
    bool FindTabPhraseAt(PPoint point, PhraseInstance** hitInstance);
    // The tablature note under the point, nearest by its circle's centre; onTail tells whether the point lies
    // on its length bar right of the circle.
    bool HitTabNote(PPoint point, PhraseInstance** hitInstance, int* hitIndex, uint8_t* onTail = nullptr);
    // A wheel notch over a tablature note moves the selected notes a semitone, each on its string when the
    // fret range allows, else onto the neighbouring string; whether the wheel was used.
    bool GuitarTab_WheelTranspose(PPoint point, float delta);
    // The presses of the tablature editing mode: select, resize by the bar, move (to other strings too),
    // split and join; on empty space the band, or with Ctrl or a double click a new note on the string.
    void GuitarTab_HandleLeftClick(PPoint point, int buttons, int clicks, int modifiers);
    // Moves the selected notes in time with the pointer and onto other strings, each keeping its pitch on
    // the string it lands on (one that cannot sound there stays); whether anything moved.
    bool GuitarTab_NoteMoveLoop(PhraseInstance* clicked, int clickedIndex, PPoint press);
    // The number of frets the tablature's strings have.
    int32_t TablatureFretCount() const;

    // ---- rubber band (PhraseEditorRubberBand.cpp)
    // The rectangle callback: element, phase (0 start, 1 changed, 2 released), anchor x and y, corner x and
    // y; x relative to the element's left edge, y in window coordinates.
    using RubberBandFunction = std::function<void(PhraseEditorElement2*, int, float, float, float, float)>;
    // Runs the band from a press in window coordinates: false when the button was released before the
    // pointer moved sideways (the press is then a click), true after a finished band.
    bool HandleRubberSelection(PPoint press, const RubberBandFunction& function);
    // Scrolls the view holding the element while the pointer (window x) is near its left or right edge: true
    // when it scrolled or there is no scrolling view, false between the edge zones.
    bool AutoScrollAtEdge(float x);
    // The header part of the scrolling view's left edge, which its owner sets (the song view's track headers,
    // the timeline view's header).
    float autoScrollHeaderWidth = 0;
    // Select the notes inside the band (and deselect the others): across the bound tracks, or in the edited
    // phrase with its own ticks; newly selected notes sound when the previews ask for it.
    static void RubberBox_SelectTrackNotes(PhraseEditorElement2* element, int phase, float x1, float y1,
                                           float x2, float y2);
    // The band of the note-editing lanes: guitar notes by their strings in the tablature editing mode, else
    // track notes by their rows.
    static void RubberBox_SelectNotes(PhraseEditorElement2* element, int phase, float x1, float y1, float x2,
                                      float y2);
    // Select the tablature notes whose string lies between the band's strings and whose span meets its ticks.
    static void RubberBox_SelectGuitarNotes(PhraseEditorElement2* element, int phase, float x1, float y1,
                                            float x2, float y2);
    static void RubberBox_SelectEditedNotes(PhraseEditorElement2* element, int phase, float x1, float y1,
                                            float x2, float y2);
    // Marks (selects) the phrases of the bound tracks that hold a note inside the band, and unmarks the
    // others: the phrase-level pick of the song lanes.
    static void RubberBox_MarkPhrases(PhraseEditorElement2* element, int phase, float x1, float y1, float x2,
                                      float y2);
    // Marks the phrases of the bound tracks that the tick range between the rectangle's left and right
    // (window x) covers, and unmarks the others; an empty range marks the phrases holding its tick.
    void MarkPhrasesInTickRange(PRect range);

    // ---- hit testing (PhraseEditorHitTest.cpp). Out parameters are written only on success.
    // The note under the point; resizeZone tells whether the point lies in the note's right (resize) part.
    bool HitNote(PPoint point, PhraseInstance** hitInstance, int* hitIndex, uint8_t* resizeZone = nullptr);
    // The note whose start lies nearest the point (within a quarter of its height); tick gets the snapped
    // tick under the point.
    bool FindNoteStartNear(PPoint point, PhraseInstance** hitInstance, int* hitIndex,
                           int32_t* tick = nullptr);
    bool FindNoteAtTick(PhraseInstance** hitInstance, int* hitIndex, const int32_t* tick);
    // The phrase, or the part of its header, under the point; hitInstance must be given.
    bool FindPhraseAt(PPoint point, PhraseInstance** hitInstance, bool unused = false,
                      PhraseInstance* ignore = nullptr);
    // 1 or 2 (upper or lower half), or for a generated phrase 1, 2 or 0 by thirds of the box.
    int GetPhraseZone(PhraseInstance* instance, PPoint point) const;
    // Every selected note gets an unselected copy just before it, so that a drag leaves copies behind.
    void DuplicateSelectedNotes();
    void ClearDropMarks();

    // ---- painting (PhraseEditorPainter.cpp, PhraseEditorDraw.cpp)
    void Draw(PDrawSurface* surface) override;
    // Whether the last Draw left phrases unpainted because another thread held the song's lock. An editor in
    // a window asks for its own repaint then; a view that paints the editor as a lane of its own asks after.
    bool PaintRefused() const { return fPaintRefused; }
    // The auto zoom for the frame the layout gave, once per new frame (Draw fits it).
    void FitZoomToFrame();
    // The zoom a parent set for the present frame stays: a parent that fits the zoom to its own width (and
    // draws its ruler by it) owns it, and the editor drawing by another one would leave the two apart.
    void KeepZoomForFrame() { zoomFrame = fFrame; }
    // One instance: its box or frame, its header and its notes in two layers.
    void DrawPhraseInstance(PDrawSurface* surface, PhraseInstance* instance);
    // The compact display's hit icons: 0 weak accent, 1 medium accent, 2 any other level, 3 selected; null
    // when the image could not be read.
    static const PDrawSurface* HitIcon(int which);
    // The name of an articulation (index -1: none) by its three lookup values; empty when it has none.
    static std::string ArticulationName(int32_t index, int32_t controllerSet, int32_t articulationSet,
                                        int32_t hash);
    // The phrase under a dragged phrase, drawn hatched; null when none.
    PhraseInstance* dropTargetInstance = nullptr;
    // The width of the history arrows and index in each generated phrase's header, as last drawn.
    std::unordered_map<const PhraseInstance*, float> historyAreaWidth;

    // ---- drag previews and file drops (PhraseEditorDragPreview.cpp)
    // Starts or moves the preview of the dragged message at the point; a null message ends it.
    void DragOver(PPoint point, PMessage* dragged);
    // Ends the drag: with keep the shown preview stays where it is, selected, and is returned (null when it
    // is shown nowhere); without, it is removed. Nothing while it runs already.
    PhraseInstance* FinishDragPreview(bool keep);
    // Starts or moves the preview of the first phrase of one track of an imported MIDI file at the tick
    // (never before the song's start): the lanes below the one under a dragged file show its further tracks,
    // each where it starts in the file beside the one under the pointer. A null song ends the preview. False
    // when the element takes no previews.
    bool DragOverFromImportedTrack(Song* imported, int trackIndex, int32_t tick);
    // Moves the shown preview of a dragged MIDI file to the tick: a file whose further tracks begin before
    // its first one lands later near the song's start, so that they keep their distances from it.
    void MoveFileDragPreview(int32_t tick);
    void SetDropTargetPhrase(PhraseInstance* phrase) { dropTargetInstance = phrase; }
    bool DragPreviewActive() const { return fDragPreviews.active != 0 || fDragPreviews.audioActive != 0; }
    // The preview a drop would keep: the audio one, else the shown reading of a MIDI file or the phrase.
    PhraseInstance* ShownDragPreview() const { return fDragPreviews.Shown(); }
    // Whether a MIDI file dropped here would be taken: the file is read as a drop reads it (a drop of it that
    // follows finds it read), so that a view handing a drop on can refuse it before it changes anything.
    // False with the reason in error when the element takes no drops, another drop's options are still
    // open, or the file does not read or holds no notes.
    bool TakesDroppedMIDIFile(const char* path, PString& error);
    // The reading part of that, for a drop whose lane is still to be made; the file's warnings are shown in
    // the window.
    static bool ReadsAsDroppedMIDIFile(const char* path, UIWindowBase* window, PString& error);

    // ---- the import options of a dropped MIDI file (PhraseEditorMIDIImport.cpp)
    // What the options layer asks, kept for the next drop while the program runs; window thread only.
    struct midi_import_settings
    {
        int32_t importControllers = 0;
        int32_t showControllerLanes = 1;
        int32_t trimSilence = 0;
        int32_t lockLowerKeySwitches = 0;
        int16_t lowerLow = 0, lowerHigh = 36;
        int32_t lockUpperKeySwitches = 0;
        int16_t upperLow = 93, upperHigh = 127;
    };
    static midi_import_settings& MIDIImportSettings();
    // The one import of the last dragged MIDI file, shared by every element: a file dragged across several
    // lanes is read once.
    static MIDIDropContext& DropContext();
    // The layer's content for the shown preview's controller curves (null: none).
    UIElement* BuildMIDIImportWithCCElement(MIDICCCurveList* curves);
    // "Found: " with the curves' controller names, and the controller boxes enabled only when there are any.
    void UpdateFoundText(MIDICCCurveList* curves);
    // The shown preview becomes the first phrase of that track of the dropped file; false when it has none.
    bool SelectImportTrack(int index);
    // The song of the dropped file's shown reading; null without a MIDI preview.
    Song* GetDropImportSong() const;
    // After a drop's preview is made: opens the options layer when the preference asks for it (always, or
    // for a file of several tracks or with controllers); false when the preview is to be kept at once.
    bool OpenMIDIImportOptions(PPoint at);
    // The layer's close handler: the choices applied to the shown preview, which is then kept.
    void CloseMIDIImportLayer();
    // Closes the options layer without keeping the preview: the drop changes nothing and is no undo step.
    // The layer's Cancel button and Escape do this.
    void CancelMIDIImportOptions();
    // Set by the phrase editor page: a dropped MIDI file's notes become the edited phrase's (its first own
    // instance) instead of a phrase of their own, and the page is told of the edit (slot 9).
    uint8_t dropsIntoEditedPhrase = 0;
    // The shown reading of the dropped file into the edited phrase: its notes and controller curves, the
    // pitches resolved under the element's chord and scale; the previews go. False (and nothing changed
    // but the previews gone) without a MIDI preview or an edited phrase.
    bool ApplyDroppedMIDIToEditedPhrase();
    // The lane's track went from the song during a drop (its options open, or a preview spread onto it):
    // the shown preview went with the track; the rest of the drop is let go and the options close. The
    // lane is bound to no track afterwards.
    void AbandonDropOfGoneTrack();
    // The options layer while it is open (0 without); the preview stays until it closes.
    uint32_t importLayer = 0;
    // Set from a drop whose message carries "offer_all_tracks" (and an owner that takes all tracks): the
    // track menu of a file of several tracks begins with "All tracks, a track each", chosen until another
    // entry is. Set while that entry is chosen.
    uint8_t offerAllTracks = 0;
    uint8_t allTracksChosen = 0;
    // The window the layer is open in: a lane taken out of its view still closes it there.
    UIWindowBase* importWindow = nullptr;

    uint8_t blockDisplay = 0;
    PhraseEditorCallbacks callbacks;
    Song* importSong = nullptr; // not owned
    TArray<int32_t> dragOriginStarts;
    TArray<int32_t> dragCurrentStarts;
    uint8_t painterStatus = 0;
    PString painterStatusText;
    PString overlayText;
    RTSongRendererHandler* renderer = nullptr;
    uint8_t lanePressReport[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    // What a press on a song lane decided, for the view that holds the lane (it reads and clears it).
    struct lane_press_outcome
    {
        bool fullRedraw = false;
        bool endResizeGrab = false;
        bool frontResizeGrab = false;
        uint8_t resizeMode = 0;
        // The second press of a double click on a phrase went on into a drag: the view moves the phrases
        // instead of opening the phrase.
        bool dragPending = false;
        bool insertRequest = false;
        bool noMenu = false;
        bool rubberBand = false;
        // A lane button or history control took the press: the view starts no drag of its own.
        bool handled = false;
        // The lane did all the press asked for (a button, a history control, a menu, an Alt split, glue or
        // drag-out): the view starts none of its own gestures, nor opens the phrase on a double click.
        bool consumed = false;
    };
    // What a press on the phrases of a lane hit: body pressed, right end, handled, left end, zone (0, 1 or
    // 2), empty double click, menu opened, empty press of a block-display lane. Cleared at every press.
    uint8_t laneReport[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // A press on a song lane: the buttons above a phrase, its history controls, selecting it, its end zones,
    // and Alt's split (inside) and glue (at an edge); beside the phrases it clears the selection, may move
    // the play position and runs the band. Fills laneReport and laneOutcome.
    void PhraseLane_HandleClick(PPoint point, int buttons, int clicks, int modifiers);
    // The same on a tablature lane: of the buttons only mute, and Alt+Ctrl selects as a plain press.
    void TabLane_HandleClick(PPoint point, int buttons, int clicks, int modifiers);
    lane_press_outcome laneOutcome;
    int32_t pressedTick = 0;
    EditingFlags2 flags = 0;
    EditingMode2 mode = EM_DISPLAY;
    int32_t painterOptionA = 0;
    uint8_t showEnvelope = 0;
    int32_t noteColouring = 139;
    int32_t rhythmDragOption = 0;
    int32_t painterOptionB = 0;
    int32_t showNoteNames = 0;
    uint8_t showDegrees = 0;
    int32_t pitchPadding = 0;
    uint8_t velocityDrag = 0;
    uint8_t velocityDragModes = 3;
    TList<PhraseInstance*> instances;
    TList<Track*> tracks;
    BasicChord currentChord;
    Scale currentScale;
    // The voiced chord the song leads into currentChord from (none while it has no voiced notes): an own
    // instance whose lock is on sounds currentChord in the inversion nearest it, as its track plays it.
    BasicChord leadInChord;
    int32_t viewStartTick = 0;
    int32_t viewEndTick = 0;
    int16_t topVisiblePitch = 60;
    int16_t bottomVisiblePitch = 48;
    int16_t rangeHigh = 60;
    int16_t rangeLow = 48;
    int32_t verticalOffset = 0;
    int16_t minRows = 12;
    int32_t rowHeightBase = 16;
    int32_t minRowHeight = 3;
    float rowHeight = 1.0f;
    int16_t fixedLowPitch = -1;
    float fixedRowHeight = -1.0f;
    uint8_t verticalResetPending = 0;
    int32_t maxPixelsPerQuarter = 1024;
    float pixelsPerQuarter = 1.0f;
    float fitWidth = 0;
    float noteAreaHeight = 0;
    float keyboardWidth = 0;
    uint32_t phraseColour = kDefaultPhraseColour;
    uint32_t greyNoteColour = kGreyNoteColour;
    uint32_t linkedTrackColour = kLinkedTrackColour;
    uint32_t rhythmColour = kRhythmColour;
    UIElementWindow* window = nullptr;
    UIElement* ownerElement = nullptr;
    int32_t highlightStart = 0;
    int32_t highlightEnd = -1;
    uint8_t highlightSwitch = 0;
    float margin = 0;
    PRect lastFrame{0, 0, 0, 0};
    // The frame the auto zoom was fitted to.
    PRect zoomFrame{0, 0, 0, 0};
    uint8_t clickInProgress = 0;
    // The note inspector that shows the note menu ('open' with "pos"); not owned.
    Context* noteInspector = nullptr;
    // The rubber band in element coordinates; anchorX below 0 means none.
    float rubberAnchorX = -1.0f, rubberAnchorY = 0, rubberCornerX = 0, rubberCornerY = 0;
    PhraseInstance* currentInstance = nullptr;
    PhraseInstance* hoveredInstance = nullptr;
    Track* currentTrack = nullptr;
    std::vector<PhraseEditorColourRegion> regions;
    int32_t highlightedRegion = -1;
    uint32_t regionHighlightColour = 0x20FFFFFF;
    std::function<void(int)> regionCallback;
    std::vector<std::unique_ptr<ChordRegion>> chordRegions;
    std::vector<std::unique_ptr<ScaleRegion>> scaleRegions;
    int32_t scaleShading = 0;
    int32_t chordShading = 0;
    int32_t overlapStyle = 0;
    uint8_t layoutDirty[2] = {1, 1};
    // What each layer set was last worked out from (OverlapSourceOf).
    uint64_t overlapSource[2] = {0, 0};
    float contentWidth = 0;
    float contentHeight = 0;
    float keyboardLabelWidth = 0;
    int32_t positionMarkerTick = 0;
    int32_t iconSize = 14;
    // Small text sizes of the painters; the first is also the width of the phrase-edge grips.
    float smallTextSize = 0;
    float tinyTextSize = 0;
    uint32_t selectionOutline = 0;
    uint32_t selectionFill = 0;
    float stringSpacing = 0;
    float tabTop = 0;
    uint8_t useOwnTuning = 0;
    int32_t noteLabelKind = 0;
    // Notes overhanging an own phrase extend it instead of being cut.
    int32_t extendPhrases = 0;
    // 0 no phrase titles, 2 the articulation name, other values the phrase name.
    int32_t titleKind = 1;
    drummap drumMap;
    PaintResources fPaint;
    // Left and right of the frame the last zoom fit was made for.
    float fitLeft = 0;
    float fitRight = 0;
    // The snapped-position marker of the hover feedback, cleared by the wheel and the resize loop.
    int32_t markerTick = 0;
    int16_t markerPitch = 0;
    float markerTop = 0, markerBottom = 0, markerLeft = 0, markerRight = 0;
    uint8_t markerDashed = 0, markerHorizontal = 0;
    // What a message dragged over a compact drop strip would do: 0 nothing shown, 1 accepted (green
    // hatch), any other value refused (red hatch). The drag-over handler sets it.
    int32_t dropMarkerState = 0;
    DragPreviews fDragPreviews{*this};
    int32_t firstVisibleTick = 0;
    int32_t lastVisibleTick = 0;

private:
    // The options layer's controls that change with the chosen track (null while it is closed).
    UIString* importFoundText = nullptr;
    UICheckBox* importControllersBox = nullptr;
    UICheckBox* importLanesBox = nullptr;

    // ---- the drag previews' steps (PhraseEditorDragPreview.cpp)
    friend class DragPreviews;
    void StartFilePreview(PPoint point, const char* path, int32_t tick);
    // A file dropped without a file callback: its preview is made at the drop point and kept; its import
    // options open at "options_point" when the message has one, else at the drop point. With
    // "replace_phrases" the kept phrase takes the place of all the track's phrases.
    void TakeDroppedFile(PMessage* message);
    // Keeps a dropped file's preview (at the drop or when its options close) and asks the window for the
    // undo step; only then does a replacing drop delete the track's other phrases. Null when nothing is kept.
    PhraseInstance* KeepDroppedFile();
    // Set from a replacing drop until its preview is kept or given up.
    uint8_t replacingDrop = 0;
    // The open options layer's record and the drop context's busy flag go as the layer closes.
    void ForgetMIDIImportLayer();
    // The drag part of a mouse move: true when the move is the drop strip's alone.
    bool DragHoverFeeds(PPoint point, UITransitMode transit, PMessage* dragged);
    // The instances whose notes can hide each other: the own instances in the note editor, else the
    // phrases of the bound tracks.
    std::vector<PhraseInstance*> OverlapInstances() const;
    float KeyboardPart() const;
    // The edit list becomes the definition's notes and the pitches are resolved again.
    void CommitNoteEdit(PhraseInstance* instance);
    // The drags' commit of one step over the phrases holding the dragged notes: each track renders once.
    void CommitDragStep(const std::vector<PhraseInstance*>& phrases, bool keepPhraseLength);
    // The note describes the target pitch again, under the phrase's harmony rules.
    void RedescribeNote(PhraseInstance* instance, PhraseNoteEvent& note, int target) const;
    // The floating label's text for a pitch, and whether it reads as in key.
    void DragLabelText(int pitch, float x, char* out, size_t size, bool* inKey) const;
    void DragAudition(const TArray<SelectedNoteRef>& selection, int32_t earliestStart, bool withOffsets);
    void AuditionNote(const PhraseNoteEvent& note);
    void SplitOrJoinAt(PPoint point, PhraseInstance* instance, PhraseNoteList* list, int index);
    // A note (or a chord stack) at the point, whose length the user then drags.
    void CreateNotesAt(PPoint point, bool alt);
    UIElement* HorizontalScrollBar() const;
    void ClearDropMarker();
    void FitLanePhrase(PhraseInstance* instance);
    void RubberBandRange(float x1, float y1, float x2, float y2, bool insideCheck, int* lowPitch,
                         int* highPitch, int32_t* firstTick, int32_t* lastTick) const;
    void RemoveDeletableSelection(PhraseInstance* instance, PhraseNoteList& list, bool recordStarts);
    bool OverlapsView(PhraseInstance* instance, bool inclusive) const;
    // The instances of the bound tracks the note hit tests search.
    std::vector<PhraseInstance*> NoteHitInstances() const;
    // The pixel offset of a tick from the note area's left edge, rounded to the nearest pixel.
    double TickOffset(int64_t tick) const;
    // False when the song's lock was busy for a track, whose phrases were then left unpainted.
    bool DrawShownInstances(PDrawSurface* surface);
    bool fPaintRefused = false;
    void DrawRowShading(PDrawSurface* surface, double x0, double contentRight);
    void DrawMuteGlyph(PDrawSurface* surface, PPoint at, bool on, int size);
    // Whether a title was drawn; drawnAt gets its place.
    bool DrawPhraseTitle(PDrawSurface* surface, PhraseInstance* instance, const PRect& box, float limit,
                         float right, float buttons, bool singleRow, bool audio, PPoint* drawnAt);
    // An audio phrase's waveform from its clip's peak envelope, one column per pixel across the lane's
    // height; false when the phrase has no track or its clip no peaks.
    bool DrawAudioWaveform(PDrawSurface* surface, PhraseInstance* instance, const PRect& box);
    // Diagonal stripes over area: 1-pixel lines every 8 pixels, or 3-pixel stripes every 16 for large UI
    // fonts.
    void DrawDropHatch(PDrawSurface* surface, const PRect& area, uint32_t colour = 0xFF00D000,
                       int32_t mode = pixel_mode::Copy);
    // The drop-position marker of the drag feedback (markerTop..markerRight) and the "Edited" badge.
    void DrawDropMarker(PDrawSurface* surface);
    void DrawEditedBadge(PDrawSurface* surface, float x0);
    void DrawOverlayText(PDrawSurface* surface);
    // The envelope of the first track (the song's in EM_GLOBAL_ENVELOPE) in the colours of the mode.
    void DrawTrackEnvelope(PDrawSurface* surface);
    // The first parameter of envelope as pitches over the view: lines between its points, a disc at each.
    void DrawEnvelopeCurve(PDrawSurface* surface, const PhraseController& envelope, uint32_t lineColour,
                           uint32_t discColour);
    // The bracketed label of the phrase's own chord and scale above its title.
    void DrawOverrideLabel(PDrawSurface* surface, PhraseInstance* instance, const PRect& box, float right);
    void DrawPhraseNotes(PDrawSurface* surface, PhraseInstance* instance, bool greyed);
    void DrawNoteLabel(PDrawSurface* surface, PhraseInstance* instance, const PhraseNoteEvent& note,
                       const PRect& rect);
    // Calls drawRow(pitch, row top) for every row of the strip, from the row below the lowest visible pitch
    // upwards to the area's top.
    template <typename RowFunction> void WalkRows(float areaTop, RowFunction&& drawRow);
    // The UI font size × 1.3 that compact display gives a row.
    static int32_t CompactRowHeight();
    // Top of the one band of compact display.
    float CompactBandTop() const;
    void HandleDrop(PMessage* message);
    void ClickHit(PhraseInstance* instance, PhraseNoteList& list, int index);
    void AuditionHit(PhraseInstance* instance, const PhraseNoteEvent& hit);
    void PressPhraseLane(PPoint point, int buttons, int clicks, int modifiers, bool tablature);
    void FillLaneOutcome();
    // Alt's drag of a phrase out of its lane: a rhythm of its notes and a full copy wait under tickets of
    // one 'DRph' message; with rendered both are taken from the phrase as it sounds.
    void DragPhraseOut(PhraseInstance* phrase, bool rendered);
    // Alt+Ctrl's cut of a phrase between two pitch rows: the notes above the row under the point go into a
    // new phrase at the same start.
    void SplitPhraseByPitch(PhraseInstance* phrase, PPoint point);
    // The listed phrases of one track become one phrase "Glued" of all their notes; null when refused.
    PhraseInstance* GluePhrases(std::vector<PhraseInstance*> listed);
    bool AltRelease(PhraseInstance* phrase, PPoint point, uint32_t modifiers);
    // The flash button of a generated phrase's header, after its regeneration was switched.
    void RedrawFlashButton(PhraseInstance* instance);
    void HideMarker();
    void SetMarker(PRect rect);
    int32_t MarkerSnapTicks() const;
    float RowBottomEdge(int pitch) const;
    void UpdateRegionHighlight(PPoint point, bool entering);
    // What a press may change of the shown phrases: their places and their notes, without the selection.
    // Two pictures that differ tell the owner that the press edited the notes.
    static std::vector<int64_t> NotesPictureOf(const PhraseEditorElement2& element);
    bool FirstTrackIsAudio() const;
    // A lane of several tracks writes into a track only while its editing is allowed: the track the new note
    // would go to (the edited phrase's, else the current track, else the first) refuses it with the window's
    // error feedback when its editing is disabled. True when refused.
    bool RefusesNoteOnLockedTrack();
    // A note that a click selected sounds (when the previews ask for it) on its track at pitch.
    void AuditionOnTrack(PhraseInstance* instance, const PhraseNoteEvent& note, int pitch);
    // A double click's deletion; the phrase goes with its last note.
    void DeleteClickedNote(PhraseInstance* instance, int index);
    void SplitOrJoinWithCodes(PPoint point, PhraseInstance* instance, int index);
    // The first own instance, else the first phrase of the first track; null when none.
    PhraseInstance* FirstEditedInstance() const;
    void SyncDefinition(PhraseInstance* instance, bool keepLength);
    void RenderEditedInstance(PhraseInstance* instance);
    // The pitches of an own instance (one without a track) under currentChord and currentScale, voiced
    // from leadInChord while its lock is on.
    void ResolveOwnPitches(PhraseInstance* instance, bool renderMissing, bool editList);
    // A pitch put into an own instance described as the algorithm says, against currentChord as the
    // instance sounds it (led from leadInChord while its lock is on), so that the note plays where it was
    // put.
    void EncodeOwnPitch(const PhraseInstance* instance, int algorithm, int pitch,
                        PhraseNoteEvent& note) const;
    void ReportNotesChanged();
    // 'Xtnd' to the window's looper: the page fits its phrase to the notes again.
    void PostExtendToNotes();
    void FinishTimingCommand(PhraseInstance* instance);
    int32_t SplitPosition() const;
    template <typename Edit> bool EditFirstInstance(bool withWindow, Edit&& edit);
    // The current instance, or a new phrase "New" on the beat at or before tick, placed on the current (else
    // the first) track, or kept by the element when it shows none. Null when no phrase could be placed.
    // A phrase it places on a track for a drawn note (drawn) carries the new-phrase mark and is told to the
    // owner, when the owner listens (callbacks.phraseAdded).
    PhraseInstance* TakeCurrentInstance(int32_t tick, int32_t kind, bool drawn = false);
    // The phrase TakeCurrentInstance made for a drawn note, until TakeAddedPhrase hands it over.
    PhraseInstance* addedPhrase = nullptr;
    void PlayNewNotesOnTrack(PhraseInstance* instance, const std::vector<int>& indices);
    int8_t FretOnString(int tick, int8_t string, bool before) const;
    // The new phrases that no track owns: the element keeps them for its lifetime.
    std::vector<std::unique_ptr<PhraseInstance>> fNewInstances;
    // A press in the tablature editing mode on a track that is not rendered for it says why nothing happens.
    void TablatureEditPress(PPoint point, int buttons, int clicks, int modifiers);
    // The envelope the envelope modes edit (the track first takes the song's when it has none of its own).
    PhraseController* EditedEnvelope(Track** trackOut);
    void RenderAfterEnvelopeEdit(Track* track);
    // The rhythm renders again after an edit, its pitches under the element's chord and scale.
    void RegenerateRhythm(PhraseInstance* instance);

    PhraseHeaderControls fHeaderControls{*this};
    ScrollMomentum fScrollMomentum{[this](int pixels) { return ScrollRowsByMomentum(pixels); }};
    // One frame's scroll of the momentum; whether the rows moved.
    bool ScrollRowsByMomentum(int pixels);
    // Whether the rubber band has sounded a note since it started (the first one silences the target).
    bool fRubberAuditionStarted = false;
    void AuditionRubberSelection(const std::vector<PhraseEditorAuditionNote>& notes, bool onTracks);
    // Set while a drag runs inside a click edit, which reports the edit itself.
    bool fSuppressDragFinished = false;
    // Whether the last move drag put the notes back in start order.
    bool fDragSorted = false;
    int32_t fSnapValue = 0;
    float fDropXOffset = 0;
    int32_t fDropSnap = 0;
    int32_t fGridValue = 0;
    PLock fElementLock;
};
